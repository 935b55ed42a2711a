/*
 * Gives the small widgets their clicks and drawing, and keeps the place and size of controls in
 * twips. The setters store the twips as a dynamic property and move or resize in pixels; the
 * getters go through TwipProperty, which uses the stored figure only while it still agrees with
 * the pixels.
 */
#include "shell/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QVariant>

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing the button outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void DropDownBox::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the numeric keypad arrives with KeypadModifier, so that one is let through;
        // with Ctrl or Alt held the key goes on to QLabel.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            emit clicked();
            return;
        }
        break;
    default: break;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void RoundedShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    const qreal radius = qMin(width(), height()) / 8.0;
    // The half-pixel inset keeps the whole one-pixel outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void MoveTo(QWidget* control, int left, int top) {
    control->setProperty("twipLeft", left);
    control->setProperty("twipTop", top);
    control->move(Px(left), Px(top));
}

void SetTwipWidth(QWidget* control, int width) {
    control->setProperty("twipWidth", width);
    control->resize(Px(width), control->height());
}

void SetTwipHeight(QWidget* control, int height) {
    control->setProperty("twipHeight", height);
    control->resize(control->width(), Px(height));
}

namespace {
// A left of 920 is set as 61 pixels, which alone would read back as 915; the stored 920 is
// returned while the control stays at 61. Once something else moves it to 70, the property is
// stale and the answer is 1050.
int TwipProperty(const QWidget* control, const char* name, int px) {
    const QVariant value = control->property(name);
    return value.isValid() && Px(value.toInt()) == px ? value.toInt() : Twips(px);
}
}  // namespace

int TwipLeft(const QWidget* control) { return TwipProperty(control, "twipLeft", control->x()); }
int TwipTop(const QWidget* control) { return TwipProperty(control, "twipTop", control->y()); }
int TwipWidth(const QWidget* control) { return TwipProperty(control, "twipWidth", control->width()); }
int TwipHeight(const QWidget* control) { return TwipProperty(control, "twipHeight", control->height()); }

void SetBackground(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
}
