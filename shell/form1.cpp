/*
 * Builds the main window with its menu, entry controls, card picture and field rows, and wires
 * their signals to the rooms, the objects that do the work. The constructor makes the rooms first,
 * then the menu and the controls, and connects them last; Start then runs the start-up, shows the
 * window and hands over to the catalogue. The rooms share the window through WindowParts and hold
 * references to rooms made earlier; calls in the other direction go through callbacks set in
 * Connect. Two overrides serve the password box: one passes typed characters to the session, the
 * other keeps a lost focus from landing there.
 */
#include "shell/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "classes/catalogue.h"
#include "classes/class_create.h"
#include "classes/class_delete.h"
#include "records/field_edit.h"
#include "records/layouts.h"
#include "records/name_list_model.h"
#include "records/pictures.h"
#include "records/record_delete.h"
#include "records/record_entry.h"
#include "records/record_view.h"
#include "shell/conflict_notice.h"
#include "shell/controls.h"
#include "shell/design.h"
#include "shell/drop_down.h"
#include "shell/file_messages.h"
#include "shell/help.h"
#include "shell/password_change.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/step_button.h"
#include "shell/variant.h"

namespace {

// How a control looks, as the window's design gives it.
enum class Face { Window, Arial, ArialBold, Arial12Bold, SansSerif, SansSerifBold };
enum class Colours { Default, WindowColours, ButtonColours, Explicit };

// Face::Window has no branch of its own and comes out as plain Arial 8.25, the same as
// Face::Arial. Only Arial12Bold changes the size: it gives 12 points and bold.
QFont FontOf(Face face) {
    QFont font(face == Face::SansSerif || face == Face::SansSerifBold ? "MS Sans Serif" : "Arial");
    font.setPointSizeF(face == Face::Arial12Bold ? 12 : 8.25);
    font.setBold(face == Face::ArialBold || face == Face::Arial12Bold || face == Face::SansSerifBold);
    return font;
}

// Widgets draw from different palette roles: a label from Window and WindowText, a line edit from
// Base and Text, a button from Button and ButtonText. Setting all six lets one function serve them
// all. Without the auto-fill a plain label would leave its background unpainted.
void Paint(QWidget* control, const QColor& background, const QColor& text) {
    QPalette palette = control->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, background);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, text);
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

// Window background and text are the system's text-field colours; button
// face and text its button colours.
void PaintSystem(QWidget* control, bool windowColours) {
    // The desktop's palette, not the one inherited from the grey window.
    const QPalette system = QApplication::palette();
    Paint(control, windowColours ? system.color(QPalette::Base) : system.color(QPalette::Button),
          windowColours ? system.color(QPalette::Text) : system.color(QPalette::ButtonText));
}

// The program's icon: a white card with a red PIN tag, drawn rather than
// shipped so that both programs carry it without a resource file.
QIcon ProgramIcon() {
    QPixmap pixmap(64, 64);
    // A new pixmap starts with undefined pixels, so it is cleared before drawing; the area round
    // the card stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(4, 12, 56, 40), 6, 6);
    // The stripe runs the card's full width, from x 4 to 60; the tag below it, 36 to 54 across and
    // 36 to 46 down, stays inside the card's lower edge at 52.
    painter.fillRect(QRectF(4, 20, 56, 8), QColor(60, 60, 60));
    painter.fillRect(QRectF(36, 36, 18, 10), QColor(255, 0, 0));
    return QIcon(pixmap);
}

const QColor kGrey(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

}  // namespace

// Each room gets the rooms it calls, all made before it.
struct Form1::Rooms {
    // C++ initialises these members in the order they are declared below, whatever the order of
    // this list. A room that takes another by reference must therefore be declared after it, as
    // fieldEdit is after recordView and stepButton.
    explicit Rooms(WindowParts& w)
        : fileMessages(w),
          pictures(w),
          stepButton(w),
          session(w, fileMessages),
          startup(w, fileMessages, session),
          layouts(w),
          catalogue(w, fileMessages, session, startup, layouts),
          passwordChange(w, fileMessages, session, catalogue),
          recordView(w, fileMessages, session, catalogue, pictures, layouts),
          fieldEdit(w, fileMessages, session, catalogue, recordView, layouts, stepButton),
          recordEntry(w, fileMessages, session, catalogue, layouts, stepButton, fieldEdit),
          recordDelete(w, fileMessages, session, catalogue, recordView, layouts),
          classCreate(w, fileMessages, session, catalogue, layouts, stepButton, recordEntry, fieldEdit),
          classDelete(w, fileMessages, session, catalogue, layouts, classCreate),
          conflictNotice(w, fileMessages, session, catalogue, layouts),
          help(w) {}
    // Destruction runs in reverse, so a room goes before the rooms it refers to.
    FileMessages fileMessages;
    Pictures pictures;
    StepButton stepButton;
    Session session;
    Startup startup;
    Layouts layouts;
    Catalogue catalogue;
    PasswordChange passwordChange;
    RecordView recordView;
    FieldEdit fieldEdit;
    RecordEntry recordEntry;
    RecordDelete recordDelete;
    ClassCreate classCreate;
    ClassDelete classDelete;
    ConflictNotice conflictNotice;
    Help help;
};

// WindowParts is complete before the rooms receive it, but its menu and controls are not made
// until the body runs, so no room's constructor may use a control. The references bind into
// rooms_, which has to be filled first.
Form1::Form1(const BuildVariant& variant, Dialogs& boxes, Platform& desktop, Places folders)
    : WindowParts(variant, boxes, desktop, std::move(folders)),
      rooms_(std::make_unique<Rooms>(*this)),
      fileMessages(rooms_->fileMessages),
      pictures(rooms_->pictures),
      stepButton(rooms_->stepButton),
      session(rooms_->session),
      startup(rooms_->startup),
      layouts(rooms_->layouts),
      catalogue(rooms_->catalogue),
      passwordChange(rooms_->passwordChange),
      recordView(rooms_->recordView),
      fieldEdit(rooms_->fieldEdit),
      recordEntry(rooms_->recordEntry),
      recordDelete(rooms_->recordDelete),
      classCreate(rooms_->classCreate),
      classDelete(rooms_->classDelete),
      conflictNotice(rooms_->conflictNotice),
      help(rooms_->help) {
    setObjectName("Form1");
    setAccessibleDescription("Form1");
    setWindowTitle(build.caption);
    setWindowIcon(ProgramIcon());
    // A fixed single border: no resizing, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(FontOf(Face::Arial));
    BuildMenu();
    BuildControls();
    // Comes after both builders because it attaches to the actions and controls they create.
    Connect();
    // The design size, before the start-up narrows it.
    setFixedSize(Px(design::kDesignWidth), Px(design::kDesignHeight) + menuBar()->sizeHint().height());
}

// Defined here, where Rooms is a complete type: the unique_ptr needs that to delete it.
Form1::~Form1() = default;

// Form_Load runs while the window is still hidden, so what it sets is in place when the window
// first appears.
void Form1::Start() {
    startup.Form_Load();
    show();
    // The first thing typed is the password.
    LogBox->setFocus();
    catalogue.Syncro();
}

void Form1::BuildMenu() {
    // The captions' & marks the letter that opens the menu (Alt+A) or chooses
    // an item in it; the captions read without it.
    datB = menuBar()->addMenu("&Archivio");
    datB->setObjectName("datB");
    datB->setAccessibleDescription("datB");
    datB->setAccessibleName("Archivio");
    // The menu owns the action it creates. The object name is the fixed handle, independent of the
    // Italian caption.
    auto item = [&](const char* name, const char* caption) {
        QAction* action = datB->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    // The marked letters must stay distinct within the menu; they are now R, C, E, L, P, F and I.
    // With a letter used twice, pressing it would no longer choose one item directly.
    Arec = item("Arec", "Aggiungi &Record");
    Acla = item("Acla", "Aggiungi &Classe");
    DRec = item("DRec", "Cancella R&ecord");
    Dcla = item("Dcla", "Cancella C&lasse");
    datB->addSeparator()->setObjectName("separ");
    Ckey = item("Ckey", "Cambia &password");
    datB->addSeparator()->setObjectName("separator");
    Istruzioni = item("Istruzioni", "Come &fare...");
    Disclaim = item("Disclaim", "&Informazioni");
    // F1, where users look for the guide.
    Istruzioni->setShortcut(QKeySequence::HelpContents);
}

void Form1::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName("client");
    // Children without colours of their own, such as the buttons, inherit this grey through Qt's
    // palette inheritance.
    Paint(client_, kGrey, kBlack);
    setCentralWidget(client_);

    // The controls in stacking order, topmost first.
    std::vector<QWidget*> stack;
    // raise() reorders a widget only among the children of the same parent, so what lies inside
    // Frame1 needs a list apart from the children of client_.
    std::vector<QWidget*> frameStack;
    // Positions count from the control's parent. The explicit setVisible(false) matters: a child
    // hidden this way stays hidden when its parent is shown, while one never told would appear
    // with it.
    auto place = [](QWidget* control, const char* name, design::Twips twips, bool visible) {
        control->setObjectName(name);
        control->setAccessibleDescription(name);
        MoveTo(control, twips.left, twips.top);
        SetTwipWidth(control, twips.width);
        SetTwipHeight(control, twips.height);
        control->setVisible(visible);
    };
    // Labels always start hidden here; QLabel and LogLabel set their design visibility afterwards.
    // The caller must also add the label to stack or frameStack, according to its parent, since
    // this helper does neither.
    auto label = [&](QWidget* parent, const char* name, const char* caption, design::Twips twips, Face face) {
        auto* control = new ClickLabel(caption, parent);
        control->setFont(FontOf(face));
        place(control, name, twips, false);
        return control;
    };
    auto button = [&](const design::Control& c, Face face) {
        auto* control = new QPushButton(c.caption, client_);
        control->setFont(FontOf(face));
        control->setAutoDefault(false);
        place(control, c.name, c.place, c.visible);
        stack.push_back(control);
        return control;
    };
    auto textBox = [&](const design::Control& c, Face face) {
        auto* control = new QLineEdit(client_);
        control->setFont(FontOf(face));
        place(control, c.name, c.place, c.visible);
        Paint(control, kWhite, kBlack);
        stack.push_back(control);
        return control;
    };
    // Sets no font, so a check box keeps the one it inherits from the window, Arial 8.25, set
    // before the controls are built.
    auto checkBox = [&](const design::Control& c) {
        auto* control = new QCheckBox(c.caption, client_);
        place(control, c.name, c.place, c.visible);
        PaintSystem(control, false);
        stack.push_back(control);
        return control;
    };
    // Takes the box as auto* so that its exact type comes back: Cbox2 must stay a DropDownBox for
    // its aboutToOpen signal to be connected.
    auto comboBox = [&](auto* control, const design::Control& c, bool editable) {
        control->setFont(FontOf(Face::SansSerif));
        control->setEditable(editable);
        // An editable combo box would by default add typed text to its list on Enter; the list
        // must hold only what the program puts there.
        if (editable) control->setInsertPolicy(QComboBox::NoInsert);
        control->setMaxVisibleItems(12);
        ShowOnlyVisibleEntries(control);
        place(control, c.name, c.place, c.visible);
        stack.push_back(control);
        return control;
    };

    // From here on the order of the calls is the stacking order, because most helpers append to
    // stack. Moving a line can change which of two overlapping controls covers the other.
    Addbox = textBox(design::kAddbox, Face::Window);
    Addbox->setAccessibleName("Valore");
    Check2 = checkBox(design::kCheck2);
    AddClass = textBox(design::kAddClass, Face::SansSerif);
    AddClass->setAccessibleName("Nome");
    Abut = button(design::kAbut, Face::SansSerifBold);
    Check1 = checkBox(design::kCheck1);
    LockBut = button(design::kLockBut, Face::SansSerif);
    Pbut = button(design::kPbut, Face::SansSerif);
    LogBox = textBox(design::kLogBox, Face::SansSerif);
    // NoEcho shows nothing at all, so not even the length of the password can be read from the
    // screen.
    LogBox->setEchoMode(QLineEdit::NoEcho);
    LogBox->setAccessibleName("Password");
    Ebut = button(design::kEbut, Face::SansSerifBold);
    Cbox2 = comboBox(new DropDownBox(client_), design::kCbox2, true);
    Cbox2->setAccessibleName("Record");
    // The record list can hold hundreds of thousands of names.
    ShowOnlyVisibleEntries(Cbox2, new NameListModel(Cbox2));
    Cbox1 = comboBox(new QComboBox(client_), design::kCbox1, true);
    Cbox1->setAccessibleName("Classi");
    Rbut = button(design::kRbut, Face::SansSerifBold);

    // The card's labels and its shape are children of this frame: they are placed relative to it,
    // and hiding it hides them whatever their own state.
    Frame1 = new QFrame(client_);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    place(Frame1, design::kFrame1.name, design::kFrame1.place, design::kFrame1.visible);
    Frame1->setAccessibleName("Carta di credito");
    stack.push_back(Frame1);

    Pic2 = label(Frame1, design::kPic2.name, design::kPic2.caption, design::kPic2.place, Face::SansSerif);
    Pic2->setAccessibleName("Immagine della carta");
    PaintSystem(Pic2, true);
    frameStack.push_back(Pic2);
    struct CardLabel {
        int index;
        Face face;
    };
    // Listed topmost first, not by number. Each index from 0 to 9 must appear exactly once,
    // because later loops use CLabel[i] for every field and a left-out one would have no label
    // behind it.
    const CardLabel cardLabels[] = {
        {9, Face::Window}, {8, Face::ArialBold}, {7, Face::Window},      {0, Face::SansSerif}, {6, Face::ArialBold},
        {5, Face::Window}, {3, Face::ArialBold}, {2, Face::Arial12Bold}, {1, Face::Window},    {4, Face::ArialBold},
    };
    for (const auto& card : cardLabels) {
        // Index 9, for example, gives the name "CLabel(9)".
        const QByteArray name = "CLabel(" + QByteArray::number(card.index) + ")";
        CLabel[card.index] = label(Frame1, name.constData(), design::kCardCaptions[card.index],
                                   design::kCardLabels[card.index], card.face);
        PaintSystem(CLabel[card.index], true);
        frameStack.push_back(CLabel[card.index]);
    }
    // The special colours come after the loop, whose PaintSystem call would otherwise replace
    // them.
    Paint(CLabel[design::kFreeTextField], kWhite, kBlack);
    CLabel[design::kFreeTextField]->setFrameShape(QFrame::Box);
    CLabel[design::kFreeTextField]->setWordWrap(true);
    CLabel[design::kFreeTextField]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Paint(CLabel[design::kFreeTagField], build.freeCardColour, kWhite);
    CLabel[design::kFreeTagField]->setFrameShape(QFrame::Box);
    Paint(CLabel[6], kRed, kWhite);
    CLabel[6]->setFrameShape(QFrame::Box);
    for (int i : {2, 4, 6, 7, 8}) CLabel[i]->setAlignment(Qt::AlignCenter);

    // Added to frameStack last and so lowest in the frame: the card's background lies behind its
    // labels and picture.
    Shape1 = new RoundedShape(Frame1);
    place(Shape1, design::kShape1.name, design::kShape1.place, design::kShape1.visible);
    Shape1->setAccessibleName("Sfondo della carta");
    frameStack.push_back(Shape1);

    // Not editable, unlike Cbox1 and Cbox2: the user can only pick an entry.
    Combo1 = comboBox(new QComboBox(client_), design::kCombo1, false);
    Combo1->setAccessibleName("Cartella");

    auto imageBox = [&](const design::Control& c) {
        auto* control = new ClickLabel(client_);
        // The picture is stretched to the label's size, without regard to its own proportions.
        control->setScaledContents(true);
        control->setFrameShape(QFrame::Box);
        place(control, c.name, c.place, c.visible);
        stack.push_back(control);
        return control;
    };
    Image2 = imageBox(design::kImage2);
    Image2->setAccessibleName("Foto verticale");
    Image1 = imageBox(design::kImage1);
    Image1->setAccessibleName("Foto orizzontale");

    for (int i = 0; i < arcavo::kFieldCount; ++i) {
        const QByteArray name = "ALabel(" + QByteArray::number(i) + ")";
        ALabel[i] = label(client_, name.constData(), "", design::ValueLabel(i), Face::Window);
        PaintSystem(ALabel[i], true);
        ALabel[i]->setFrameShape(QFrame::Box);
        // An enlarged row shows the rest of a long value on further lines.
        ALabel[i]->setWordWrap(true);
        ALabel[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack.push_back(ALabel[i]);
    }
    // The rows' field labels stack below the prompt; the order among the
    // value labels does not matter, they never overlap.
    QLabel = label(client_, design::kQLabel.name, design::kQLabel.caption, design::kQLabel.place, Face::Window);
    QLabel->setVisible(design::kQLabel.visible);
    PaintSystem(QLabel, false);
    stack.push_back(QLabel);

    // The field labels are made in two loops because LogLabel lies between them in the stack: 9
    // and 8 above it, 1 to 7 and 0 below. Together the loops make each of the ten once.
    for (int i : {9, 8}) {
        const QByteArray name = "BLabel(" + QByteArray::number(i) + ")";
        BLabel[i] = label(client_, name.constData(), design::kFieldCaptions[i], design::FieldLabel(i), Face::ArialBold);
        stack.push_back(BLabel[i]);
    }
    LogLabel =
        label(client_, design::kLogLabel.name, design::kLogLabel.caption, design::kLogLabel.place, Face::ArialBold);
    LogLabel->setVisible(design::kLogLabel.visible);
    Paint(LogLabel, kWhite, palette().color(QPalette::ButtonText));
    LogLabel->setFrameShape(QFrame::Box);
    stack.push_back(LogLabel);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
        const QByteArray name = "BLabel(" + QByteArray::number(i) + ")";
        BLabel[i] = label(client_, name.constData(), design::kFieldCaptions[i], design::FieldLabel(i), Face::ArialBold);
        stack.push_back(BLabel[i]);
    }
    for (int i = 0; i < design::kFreeTextField; ++i) Paint(BLabel[i], kGrey, palette().color(QPalette::WindowText));
    Paint(BLabel[design::kFreeTextField], build.freeRowColour, kWhite);
    BLabel[design::kFreeTextField]->setFrameShape(QFrame::Box);

    // The value labels start a field modification on Space or Enter too. They
    // are shown only in view, so the focus never goes out of view.
    for (int i = 0; i < arcavo::kFieldCount; ++i) {
        // TabFocus lets the keyboard reach a label, while a mouse click on it does not move the
        // focus.
        ALabel[i]->setFocusPolicy(Qt::TabFocus);
        CLabel[i]->setFocusPolicy(Qt::TabFocus);
    }
    // The keyboard goes through the window as the eye reads it: the lists at
    // the top, the entry, the shown record, then the password row.
    std::vector<QWidget*> tabOrder = {Rbut, Cbox1, Cbox2, Check1, Check2, AddClass, Addbox, Abut};
    // Field 0 comes last on the card, while the value rows below follow plain numeric order.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) tabOrder.push_back(CLabel[i]);
    for (int i = 0; i < arcavo::kFieldCount; ++i) tabOrder.push_back(ALabel[i]);
    for (QWidget* last : {static_cast<QWidget*>(Combo1), static_cast<QWidget*>(LogBox), static_cast<QWidget*>(Pbut),
                          static_cast<QWidget*>(LockBut), static_cast<QWidget*>(Ebut)})
        tabOrder.push_back(last);
    // Each call puts the second widget right after the first, so the pairs must be chained from
    // the front: Rbut to Cbox1, then Cbox1 to Cbox2, and so on.
    for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    const auto raise = [](QWidget* widget) { widget->raise(); };
    // The widget raised last ends on top, so the lists are walked backwards. With A, B, C in the
    // list, C is raised first and A last, which leaves A above B above C.
    std::for_each(stack.rbegin(), stack.rend(), raise);
    std::for_each(frameStack.rbegin(), frameStack.rend(), raise);
    // Fixes both the minimum and the maximum size; Narrow has to lift them again before the window
    // can shrink.
    client_->setFixedSize(Px(design::kDesignWidth), Px(design::kDesignHeight));
}

// The session is built before the password, catalogue, conflict and layout rooms, so it can reach
// them only through these callbacks. They capture the window, which owns all the rooms.
void Form1::Connect() {
    // What a room sets going in the rooms made after it.
    session.Hook({.Reheading = [this] { passwordChange.Reheading(); },
                  .CatalogueRead = [this] { return catalogue.Read(); },
                  .Syncro = [this] { catalogue.Syncro(); },
                  .Tell = [this] { conflictNotice.Tell(); },
                  .ResetView = [this] { layouts.ResetView(); }});
    // stepButton is made before the rooms it serves and gets them only here, which must happen
    // before Abut can be clicked.
    stepButton.Bind(recordEntry, classCreate, [this] { fieldEdit.Save(); });
    // layouts is likewise older than these two rooms and knows them only through the callbacks
    // registered here.
    layouts.OnReset([this] { recordEntry.ClearValues(); });
    layouts.OnReset([this] { recordView.Forget(); });

    // Each change starts from the menu: a conflict copy that appeared since
    // is told of first.
    connect(Arec, &QAction::triggered, this, [this] {
        conflictNotice.Tell();
        recordEntry.Arec_Click();
    });
    connect(Acla, &QAction::triggered, this, [this] {
        conflictNotice.Tell();
        classCreate.Acla_Click();
    });
    connect(DRec, &QAction::triggered, this, [this] {
        conflictNotice.Tell();
        recordDelete.DRec_Click();
    });
    connect(Dcla, &QAction::triggered, this, [this] {
        conflictNotice.Tell();
        classDelete.Dcla_Click();
    });
    connect(Ckey, &QAction::triggered, this, [this] {
        conflictNotice.Tell();
        passwordChange.Ckey_Click();
    });
    // The two help items start no change, so no conflict notice comes before them.
    connect(Istruzioni, &QAction::triggered, this, [this] { help.Istruzioni_Click(); });
    connect(Disclaim, &QAction::triggered, this, [this] { help.Disclaim_Click(); });

    // textChanged also fires when code sets or clears the box, not only when the user types, so
    // the handler must expect both.
    connect(Addbox, &QLineEdit::textChanged, this, [this] { recordEntry.Addbox_Change(); });
    connect(AddClass, &QLineEdit::textChanged, this, [this] { classCreate.AddClass_Change(); });
    // A check box changed by code runs its click handling as a user's click does.
    connect(Check1, &QCheckBox::toggled, this, [this] { recordEntry.Check1_Click(); });
    // toggled fires only on a real change: setting a box to the state it already has runs nothing.
    connect(Check2, &QCheckBox::toggled, this, [this] { classCreate.Check2_Click(); });
    connect(Abut, &QPushButton::clicked, this, [this] { stepButton.Abut_Click(); });
    connect(Rbut, &QPushButton::clicked, this, [this] { layouts.Rbut_Click(); });
    connect(Pbut, &QPushButton::clicked, this, [this] { session.Pbut_Click(); });
    connect(LockBut, &QPushButton::clicked, this, [this] { session.LockBut_Click(); });
    connect(Ebut, &QPushButton::clicked, this, [this] { platform.endProgram(); });
    connect(LogLabel, &ClickLabel::clicked, this, [this] { session.LogLabel_Click(); });
    // With the filter installed, eventFilter sees the password box's events before the box itself
    // does.
    LogBox->installEventFilter(this);

    // activated comes only from the user's choice, even of the entry already current, and not when
    // code changes the index. Refilling a list therefore does not run these handlers.
    connect(Cbox1, &QComboBox::activated, this, [this](int index) { catalogue.Cbox1_Click(index); });
    connect(Cbox2, &QComboBox::activated, this, [this](int index) { recordView.Cbox2_Click(index); });
    connect(Cbox2, &DropDownBox::aboutToOpen, this, [this] { catalogue.RefreshList(); });
    connect(Image1, &ClickLabel::clicked, this, [this] { pictures.Image1_Click(); });
    connect(Image2, &ClickLabel::clicked, this, [this] { pictures.Image2_Click(); });
    // The lambdas copy i, so each label keeps its own field number after the loop has ended.
    for (int i = 0; i < arcavo::kFieldCount; ++i) {
        // A click on a value starts its modification.
        connect(ALabel[i], &ClickLabel::clicked, this, [this, i] {
            conflictNotice.Tell();
            fieldEdit.ALabel_Click(i);
        });
        // A click on a field's caption goes to the layout and starts no modification, so the
        // conflict notice is left out here.
        connect(BLabel[i], &ClickLabel::clicked, this, [this, i] { layouts.BLabel_Click(i); });
        connect(CLabel[i], &ClickLabel::clicked, this, [this, i] {
            conflictNotice.Tell();
            fieldEdit.CLabel_Click(i);
        });
    }
}

// The session gets the character before the box has taken it in, so the box's text does not yet
// include it. The base class then lets the event go on to the box as usual.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LogBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Tab and Shift+Tab move the focus: the box never gets a character
        // from them.
        const bool focusKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Keys such as Shift alone carry no text, and at(0) needs at least one character. Only the
        // first UTF-16 unit is passed: "a" arrives as 97, Return as 13.
        if (!focusKey && !key->text().isEmpty()) session.LogBox_KeyPress(key->text().at(0).unicode());
    }
    return QMainWindow::eventFilter(watched, event);
}

// Qt calls this for Tab and also when the focused control hides; an invisible focus widget tells
// the second case apart. The lists are then tried in the order Cbox2, Cbox1, Rbut, whatever the
// direction, skipping those hidden or disabled. If none can take the focus, or on an ordinary Tab,
// Qt's own order applies.
bool Form1::focusNextPrevChild(bool next) {
    // A control that hides while it has the focus hands it on. It goes back to
    // the lists, never on to the password box, where the next key would take
    // the session away: that box is reached only on purpose.
    if (const QWidget* from = QApplication::focusWidget(); from && !from->isVisible())
        for (QWidget* to : {static_cast<QWidget*>(Cbox2), static_cast<QWidget*>(Cbox1), static_cast<QWidget*>(Rbut)})
            if (to->isVisible() && to->isEnabled()) {
                // With a Tab reason a line edit would select its whole text, and the next key
                // typed would replace it.
                to->setFocus(Qt::OtherFocusReason);
                return true;
            }
    return QMainWindow::focusNextPrevChild(next);
}

// The client area's fixed size is lifted first, since its minimum, the full design width, would
// stand against the narrower window. From then on it follows the window's size.
void Form1::Narrow() {
    client_->setMinimumSize(0, 0);
    client_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The design height covers only the client area, so the menu bar's height is added, as in the
    // constructor; only the width changes.
    setFixedSize(Px(design::kNarrowWidth), Px(design::kDesignHeight) + menuBar()->sizeHint().height());
}
