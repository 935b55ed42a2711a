// Small widgets the window is built from, and the conversion from the
// twips in which every place and size is given.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QRect>
#include <QWidget>

// 15 twips make one device-independent pixel (96 per inch); Qt scales those
// on screens with a scale factor.
inline int Px(int twips) { return (twips * 2 + 15) / 30; }
inline QRect TwipRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}
inline int Twips(int px) { return px * 15; }

// A control's place and size in twips. The twips set are kept with the
// control, so that reading them back gives the design's figures rather than
// the pixels rounded back.
void MoveTo(QWidget* control, int left, int top);  // keeps the size
void SetTwipWidth(QWidget* control, int width);
void SetTwipHeight(QWidget* control, int height);
int TwipLeft(const QWidget* control);
int TwipTop(const QWidget* control);
int TwipWidth(const QWidget* control);
int TwipHeight(const QWidget* control);
// The background of a text box or label (its base and window colours).
void SetBackground(QWidget* control, const QColor& colour);

// A label that takes clicks; one given the keyboard focus by
// setFocusPolicy takes Space and Enter as a click, for those who do not use
// a mouse, and draws a focus frame.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A combo box that tells when its list is about to drop down, before the
// list is shown, so that its entries can be brought up to date first.
class DropDownBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void aboutToOpen();
};

// The card: an opaque white rounded rectangle.
class RoundedShape : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
