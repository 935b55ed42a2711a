#include "shell/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <vector>

#include "records/name_list_model.h"
#include "shell/drop_down.h"

namespace {

// How a control looks, as the window's design gives it.
enum class Face { Window, Arial, ArialBold, Arial12Bold, SansSerif, SansSerifBold };
enum class Colours { Default, WindowColours, ButtonColours, Explicit };

QFont FontOf(Face face) {
    QFont font(face == Face::SansSerif || face == Face::SansSerifBold ? "MS Sans Serif" : "Arial");
    font.setPointSizeF(face == Face::Arial12Bold ? 12 : 8.25);
    font.setBold(face == Face::ArialBold || face == Face::Arial12Bold || face == Face::SansSerifBold);
    return font;
}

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
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(4, 12, 56, 40), 6, 6);
    painter.fillRect(QRectF(4, 20, 56, 8), QColor(60, 60, 60));
    painter.fillRect(QRectF(36, 36, 18, 10), QColor(255, 0, 0));
    return QIcon(pixmap);
}

const QColor kGrey(192, 192, 192);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

}  // namespace

Form1::Form1(const BuildVariant& build, Dialogs& dialogs, Platform& platform, Places places)
    : build(build),
      dialogs(dialogs),
      platform(platform),
      places(std::move(places)),
      startup(*this),
      session(*this),
      passwordChange(*this),
      help(*this),
      catalogue(*this),
      classCreate(*this),
      classDelete(*this),
      layouts(*this),
      recordView(*this),
      pictures(*this),
      recordEntry(*this),
      fieldEdit(*this),
      recordDelete(*this) {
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
    Connect();
    // The design size, before the start-up narrows it.
    setFixedSize(Px(kDesignWidth), Px(kDesignHeight) + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::Start() {
    startup.Form_Load();
    show();
    catalogue.Syncro();
}

void Form1::BuildMenu() {
    datB = menuBar()->addMenu("Archivio");
    datB->setObjectName("datB");
    datB->setAccessibleDescription("datB");
    datB->setAccessibleName("Archivio");
    auto item = [&](const char* name, const char* caption) {
        QAction* action = datB->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    Arec = item("Arec", "Aggiungi Record");
    Acla = item("Acla", "Aggiungi Classe");
    DRec = item("DRec", "Cancella Record");
    Dcla = item("Dcla", "Cancella Classe");
    datB->addSeparator()->setObjectName("separ");
    Ckey = item("Ckey", "Cambia password");
    datB->addSeparator()->setObjectName("separator");
    Istruzioni = item("Istruzioni", "Come fare...");
    Disclaim = item("Disclaim", "Informazioni");
}

void Form1::BuildControls() {
    client_ = new QWidget(this);
    client_->setObjectName("client");
    Paint(client_, kGrey, kBlack);
    setCentralWidget(client_);

    // The controls in stacking order, topmost first.
    std::vector<QWidget*> stack;
    std::vector<QWidget*> frameStack;
    auto place = [](QWidget* control, const char* name, QRect twips, bool visible) {
        control->setObjectName(name);
        control->setAccessibleDescription(name);
        MoveTo(control, twips.x(), twips.y());
        SetTwipWidth(control, twips.width());
        SetTwipHeight(control, twips.height());
        control->setVisible(visible);
    };
    auto label = [&](QWidget* parent, const char* name, const char* caption, QRect twips, Face face) {
        auto* control = new ClickLabel(caption, parent);
        control->setFont(FontOf(face));
        place(control, name, twips, false);
        return control;
    };
    auto button = [&](const char* name, const char* caption, QRect twips, Face face, bool visible) {
        auto* control = new QPushButton(caption, client_);
        control->setFont(FontOf(face));
        control->setAutoDefault(false);
        place(control, name, twips, visible);
        stack.push_back(control);
        return control;
    };
    auto textBox = [&](const char* name, QRect twips, Face face, bool visible) {
        auto* control = new QLineEdit(client_);
        control->setFont(FontOf(face));
        place(control, name, twips, visible);
        Paint(control, kWhite, kBlack);
        stack.push_back(control);
        return control;
    };
    auto checkBox = [&](const char* name, const char* caption, QRect twips) {
        auto* control = new QCheckBox(caption, client_);
        place(control, name, twips, false);
        PaintSystem(control, false);
        stack.push_back(control);
        return control;
    };
    auto comboBox = [&](const char* name, QRect twips, bool editable, bool visible) {
        auto* control = new QComboBox(client_);
        control->setFont(FontOf(Face::SansSerif));
        control->setEditable(editable);
        if (editable) control->setInsertPolicy(QComboBox::NoInsert);
        control->setMaxVisibleItems(12);
        ShowOnlyVisibleEntries(control);
        place(control, name, twips, visible);
        stack.push_back(control);
        return control;
    };
    const auto at = [](int l, int t, int w, int h) { return QRect(l, t, w, h); };

    Addbox = textBox("Addbox", at(1455, 300, 2475, 315), Face::Window, false);
    Addbox->setAccessibleName("Valore");
    Check2 = checkBox("Check2", "Classe", at(3180, 600, 855, 255));
    AddClass = textBox("AddClass", at(240, 600, 1215, 285), Face::SansSerif, false);
    AddClass->setAccessibleName("Nome");
    Abut = button("Abut", "NUOVO", at(1455, 600, 1035, 300), Face::SansSerifBold, false);
    Check1 = checkBox("Check1", "Dato", at(2520, 600, 735, 255));
    LockBut = button("LockBut", "Blocco", at(2700, 4380, 675, 315), Face::SansSerif, true);
    Pbut = button("Pbut", "Connetti", at(1080, 4380, 855, 315), Face::SansSerif, true);
    LogBox = textBox("LogBox", at(1080, 4380, 855, 285), Face::SansSerif, true);
    LogBox->setEchoMode(QLineEdit::NoEcho);
    LogBox->setAccessibleName("Password");
    Ebut = button("Ebut", "ESCI", at(3420, 4380, 795, 315), Face::SansSerifBold, true);
    Cbox2 = comboBox("Cbox2", at(2445, 0, 1800, 315), true, true);
    Cbox2->setAccessibleName("Record");
    // The record list can hold hundreds of thousands of names.
    ShowOnlyVisibleEntries(Cbox2, new NameListModel(Cbox2));
    Cbox1 = comboBox("Cbox1", at(920, 0, 1575, 315), true, false);
    Cbox1->setAccessibleName("Classi");
    Rbut = button("Rbut", "RESET", at(60, 0, 855, 315), Face::SansSerifBold, true);

    Frame1 = new QFrame(client_);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    place(Frame1, "Frame1", at(4740, 960, 3720, 2955), true);
    Frame1->setAccessibleName("Carta di credito");
    stack.push_back(Frame1);

    Pic2 = label(Frame1, "Pic2", "", at(2580, 600, 720, 405), Face::SansSerif);
    Pic2->setAccessibleName("Immagine della carta");
    PaintSystem(Pic2, true);
    frameStack.push_back(Pic2);
    struct CardLabel { int index; const char* caption; QRect twips; Face face; };
    const CardLabel cardLabels[] = {
        {9, "", at(480, 2400, 3135, 255), Face::Window},
        {8, "Free", at(60, 2400, 435, 255), Face::ArialBold},
        {7, "Label2", at(2460, 1860, 1035, 255), Face::Window},
        {0, "Label2", at(300, 660, 735, 255), Face::SansSerif},
        {6, "Pin", at(2100, 1860, 375, 255), Face::ArialBold},
        {5, "Label2", at(300, 1860, 1815, 255), Face::Window},
        {3, "Label2", at(300, 1560, 2235, 255), Face::ArialBold},
        {2, "Label2", at(420, 1140, 2955, 375), Face::Arial12Bold},
        {1, "Label2", at(300, 300, 3075, 255), Face::Window},
        {4, "Label2", at(2520, 1560, 975, 255), Face::ArialBold},
    };
    for (const auto& card : cardLabels) {
        const QByteArray name = "CLabel(" + QByteArray::number(card.index) + ")";
        CLabel[card.index] = label(Frame1, name.constData(), card.caption, card.twips, card.face);
        PaintSystem(CLabel[card.index], true);
        frameStack.push_back(CLabel[card.index]);
    }
    Paint(CLabel[9], kWhite, kBlack);
    CLabel[9]->setFrameShape(QFrame::Box);
    CLabel[9]->setWordWrap(true);
    CLabel[9]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Paint(CLabel[8], build.freeCardColour, kWhite);
    CLabel[8]->setFrameShape(QFrame::Box);
    Paint(CLabel[6], kRed, kWhite);
    CLabel[6]->setFrameShape(QFrame::Box);
    for (int i : {2, 4, 6, 7, 8}) CLabel[i]->setAlignment(Qt::AlignCenter);

    Shape1 = new RoundedShape(Frame1);
    place(Shape1, "Shape1", at(120, 180, 3495, 2115), true);
    Shape1->setAccessibleName("Sfondo della carta");
    frameStack.push_back(Shape1);

    Combo1 = comboBox("Combo1", at(480, 3900, 3435, 315), false, false);
    Combo1->setAccessibleName("Cartella");

    auto imageBox = [&](const char* name, QRect twips) {
        auto* control = new ClickLabel(client_);
        control->setScaledContents(true);
        control->setFrameShape(QFrame::Box);
        place(control, name, twips, true);
        stack.push_back(control);
        return control;
    };
    Image2 = imageBox("Image2", at(4620, 660, 2450, 3280));
    Image2->setAccessibleName("Foto verticale");
    Image1 = imageBox("Image1", at(4680, 1140, 3720, 2475));
    Image1->setAccessibleName("Foto orizzontale");

    for (int i = 0; i < 10; ++i) {
        const QByteArray name = "ALabel(" + QByteArray::number(i) + ")";
        const QRect twips = i < 9 ? at(1455, 900 + 300 * i, 2475, 285) : at(675, 3600, 3255, 285);
        ALabel[i] = label(client_, name.constData(), "", twips, Face::Window);
        PaintSystem(ALabel[i], true);
        ALabel[i]->setFrameShape(QFrame::Box);
        // An enlarged row shows the rest of a long value on further lines.
        ALabel[i]->setWordWrap(true);
        ALabel[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack.push_back(ALabel[i]);
    }
    // The rows' field labels stack below the prompt; the order among the
    // value labels does not matter, they never overlap.
    QLabel = label(client_, "QLabel", "", at(240, 360, 1155, 255), Face::Window);
    QLabel->setVisible(true);
    PaintSystem(QLabel, false);
    stack.push_back(QLabel);

    const char* fieldCaptions[10] = {"", "", "", "", "", "", "", " ", " ", " Free"};
    for (int i : {9, 8}) {
        const QByteArray name = "BLabel(" + QByteArray::number(i) + ")";
        const QRect twips = i == 9 ? at(240, 3600, 1215, 285) : at(240, 3330, 1215, 255);
        BLabel[i] = label(client_, name.constData(), fieldCaptions[i], twips, Face::ArialBold);
        stack.push_back(BLabel[i]);
    }
    LogLabel = label(client_, "LogLabel", "", at(60, 4380, 975, 315), Face::ArialBold);
    LogLabel->setVisible(true);
    Paint(LogLabel, kWhite, palette().color(QPalette::ButtonText));
    LogLabel->setFrameShape(QFrame::Box);
    stack.push_back(LogLabel);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 0}) {
        const QByteArray name = "BLabel(" + QByteArray::number(i) + ")";
        BLabel[i] = label(client_, name.constData(), fieldCaptions[i], at(240, 930 + 300 * i, 1215, 255),
                          Face::ArialBold);
        stack.push_back(BLabel[i]);
    }
    for (int i = 0; i < 9; ++i) Paint(BLabel[i], kGrey, palette().color(QPalette::WindowText));
    Paint(BLabel[9], build.freeRowColour, kWhite);
    BLabel[9]->setFrameShape(QFrame::Box);

    for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->raise();
    for (auto it = frameStack.rbegin(); it != frameStack.rend(); ++it) (*it)->raise();
    client_->setFixedSize(Px(kDesignWidth), Px(kDesignHeight));
}

void Form1::Connect() {
    connect(Arec, &QAction::triggered, this, [this] { recordEntry.Arec_Click(); });
    connect(Acla, &QAction::triggered, this, [this] { classCreate.Acla_Click(); });
    connect(DRec, &QAction::triggered, this, [this] { recordDelete.DRec_Click(); });
    connect(Dcla, &QAction::triggered, this, [this] { classDelete.Dcla_Click(); });
    connect(Ckey, &QAction::triggered, this, [this] { passwordChange.Ckey_Click(); });
    connect(Istruzioni, &QAction::triggered, this, [this] { help.Istruzioni_Click(); });
    connect(Disclaim, &QAction::triggered, this, [this] { help.Disclaim_Click(); });

    connect(Addbox, &QLineEdit::textChanged, this, [this] { recordEntry.Addbox_Change(); });
    connect(AddClass, &QLineEdit::textChanged, this, [this] { classCreate.AddClass_Change(); });
    // A check box changed by code runs its click handling as a user's click does.
    connect(Check1, &QCheckBox::toggled, this, [this] { recordEntry.Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { classCreate.Check2_Click(); });
    connect(Abut, &QPushButton::clicked, this, [this] { recordEntry.Abut_Click(); });
    connect(Rbut, &QPushButton::clicked, this, [this] { layouts.Rbut_Click(); });
    connect(Pbut, &QPushButton::clicked, this, [this] { session.Pbut_Click(); });
    connect(LockBut, &QPushButton::clicked, this, [this] { session.LockBut_Click(); });
    connect(Ebut, &QPushButton::clicked, this, [this] { platform.endProgram(); });
    connect(LogLabel, &ClickLabel::clicked, this, [this] { session.LogLabel_Click(); });
    LogBox->installEventFilter(this);

    connect(Cbox1, &QComboBox::activated, this, [this](int index) { catalogue.Cbox1_Click(index); });
    connect(Cbox2, &QComboBox::activated, this, [this](int index) { recordView.Cbox2_Click(index); });
    connect(Image1, &ClickLabel::clicked, this, [this] { pictures.Image1_Click(); });
    connect(Image2, &ClickLabel::clicked, this, [this] { pictures.Image2_Click(); });
    for (int i = 0; i < 10; ++i) {
        connect(ALabel[i], &ClickLabel::clicked, this, [this, i] { fieldEdit.ALabel_Click(i); });
        connect(BLabel[i], &ClickLabel::clicked, this, [this, i] { layouts.BLabel_Click(i); });
        connect(CLabel[i], &ClickLabel::clicked, this, [this, i] { fieldEdit.CLabel_Click(i); });
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LogBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty()) session.LogBox_KeyPress(key->text().at(0).unicode());
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {
// Why a file operation failed, in Italian for the cases a user meets.
QString FileProblem(int error) {
    switch (error) {
    case ENOENT: return "non si trova pi\u00f9 al suo posto";
    case EISDIR: return "al suo posto c'\u00e8 una cartella";
    case EACCES:
    case EPERM: return "manca il permesso";
    case EROFS: return "il disco \u00e8 di sola lettura";
    case ENOSPC: return "il disco \u00e8 pieno";
    default: return QString::fromLocal8Bit(std::strerror(error ? error : EIO));
    }
}
}  // namespace

void Form1::SayReadFailed(const arcavo::Status& status, const QString& consequence) {
    Say(QString("Il file dati non si pu\u00f2 leggere: %1.\r\n%2").arg(FileProblem(status.error), consequence),
        "Errore !", Icon::Error);
}

void Form1::SayWriteFailed(const arcavo::Status& status) {
    QString text;
    switch (status.failure) {
    case arcavo::Failure::Stale:
        text = "Il file dati \u00e8 cambiato dopo essere stato letto (un'altra operazione o un altro "
               "programma).\r\nNulla \u00e8 stato scritto: scegli di nuovo il record e riprova.";
        break;
    case arcavo::Failure::Missing:
        text = "Il file dati non si trova pi\u00f9 al suo posto.\r\nNulla \u00e8 stato scritto.";
        break;
    case arcavo::Failure::Exists:
        text = "Un file con lo stesso nome \u00e8 gi\u00e0 presente e non \u00e8 stato toccato.\r\n"
               "Nulla \u00e8 stato scritto.";
        break;
    default:
        text = QString("Impossibile scrivere il file dati (%1).\r\n"
                       "Il contenuto precedente \u00e8 rimasto intatto.")
                   .arg(FileProblem(status.error));
        break;
    }
    Say(text, "Errore !", Icon::Error);
}

void Form1::NoteOldBackup(const arcavo::Status& status) {
    if (!status.keptOldBackup || st.ToldOfOldBackup) return;
    st.ToldOfOldBackup = true;
    Say(QString("Accanto al file dati c'\u00e8 un file di backup di una volta (%1).\r\n"
                "Non \u00e8 stato toccato: aprilo o toglilo tu quando vuoi.")
            .arg(QString::fromLocal8Bit(arcavo::BackupPath(st.DataPath).c_str())),
        "", Icon::Information);
}

void Form1::Narrow() {
    client_->setMinimumSize(0, 0);
    client_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedSize(Px(kNarrowWidth), Px(kDesignHeight) + menuBar()->sizeHint().height());
}

Answer Form1::Say(const Message& message) { return dialogs.show(message); }

Answer Form1::Say(const QString& text, const QString& title, Icon icon, Buttons buttons, Answer defaultAnswer) {
    return dialogs.show(Message{text, title, icon, buttons, defaultAnswer});
}

void Form1::MoveTo(QWidget* control, int left, int top) {
    control->setProperty("twipLeft", left);
    control->setProperty("twipTop", top);
    control->move(Px(left), Px(top));
}

void Form1::SetTwipWidth(QWidget* control, int width) {
    control->setProperty("twipWidth", width);
    control->resize(Px(width), control->height());
}

void Form1::SetTwipHeight(QWidget* control, int height) {
    control->setProperty("twipHeight", height);
    control->resize(control->width(), Px(height));
}

namespace {
int TwipProperty(const QWidget* control, const char* name, int px) {
    const QVariant value = control->property(name);
    return value.isValid() && Px(value.toInt()) == px ? value.toInt() : Twips(px);
}
}  // namespace

int Form1::TwipLeft(const QWidget* control) { return TwipProperty(control, "twipLeft", control->x()); }
int Form1::TwipTop(const QWidget* control) { return TwipProperty(control, "twipTop", control->y()); }
int Form1::TwipWidth(const QWidget* control) { return TwipProperty(control, "twipWidth", control->width()); }
int Form1::TwipHeight(const QWidget* control) { return TwipProperty(control, "twipHeight", control->height()); }

void Form1::SetBackground(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    control->setPalette(palette);
}
