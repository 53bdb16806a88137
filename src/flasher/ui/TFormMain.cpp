#include "TFormMain.h"

#include "UserPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kFilter = QStringLiteral("Firmware file (*.hex);;Any file (*)");
}

TFormMain::TFormMain(TFlasher& flasher, UserPrompts& prompts, const QString& settingsPath, const QStringList& ports,
                     const TFlasherSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_f(flasher)
    , m_prompts(prompts)
    , m_settingsPath(settingsPath)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QApplication::applicationName() + QStringLiteral(" v") + QApplication::applicationVersion());
    build(ports);

    openFileDialog = [this](const QString& caption, const QString& dir) {
        return QFileDialog::getOpenFileName(this, caption, dir, kFilter);
    };
    saveFileDialog = [this](const QString& caption, const QString& path) {
        return QFileDialog::getSaveFileName(this, caption, path, kFilter);
    };

    connect(&m_f, &TFlasher::stateChanged, this, &TFormMain::UpdateControls);
    connect(&m_f, &TFlasher::statusText, this, [this](const QString& t) { statusBar()->showMessage(t); });
    connect(&m_f, &TFlasher::logLine, this, [this](const QString& l) { Memo->appendPlainText(l); });
    connect(&m_f, &TFlasher::progressRange, ProgressBar1, &QProgressBar::setMaximum);
    connect(&m_f, &TFlasher::progressValue, ProgressBar1, &QProgressBar::setValue);
    connect(&m_f, &TFlasher::progressVisible, this, [this](bool on) {
        ProgressBar1->setVisible(on);
        layoutWindow();
    });
    connect(&m_f, &TFlasher::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            OnApplActivate();
    });

    m_f.LoadImage();
    showFileName();
    refreshCodeEdits();
    UpdateControls();
    layoutWindow();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    move(settings.left >= 0 ? settings.left : (screen.width() - width()) / 2,
         settings.top >= 0 ? settings.top : (screen.height() - height()) / 2);

    if (m_f.automatic) {
        // Platforms without window activation (offscreen, some window
        // managers) still start the unattended run.
        QTimer::singleShot(500, this, [this] {
            if (!m_autoStarted)
                OnApplActivate();
        });
    }
}

void TFormMain::build(const QStringList& ports)
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    PanelMain = new QFrame(central);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    auto* main = new QVBoxLayout(PanelMain);

    auto* top = new QHBoxLayout;
    Logo = new QLabel(PanelMain);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48)
                        : QApplication::windowIcon().pixmap(48, 48));
    Logo->installEventFilter(this);
    top->addWidget(Logo);
    auto* title = new QLabel(QStringLiteral("tRELL Sola / Duna firmware update"), PanelMain);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    top->addWidget(title, 1);
    lblVersion = new QLabel(QApplication::applicationVersion(), PanelMain);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->hide();
    top->addWidget(lblVersion);
    main->addLayout(top);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Port:")), 0, 0);
    editPort = new QComboBox(PanelMain);
    editPort->setObjectName(QStringLiteral("editPort"));
    editPort->addItems(ports);
    editPort->setCurrentIndex(int(ports.indexOf(m_f.portText)));
    connect(editPort, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_f.portText = t; });
    grid->addWidget(editPort, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Baud:")), 0, 2);
    editBaud = new QComboBox(PanelMain);
    editBaud->setObjectName(QStringLiteral("editBaud"));
    editBaud->addItems(TFlasher::kBaudList);
    editBaud->setCurrentIndex(int(TFlasher::kBaudList.indexOf(m_f.baudText)));
    connect(editBaud, &QComboBox::currentTextChanged, this, [this](const QString& t) { m_f.baudText = t; });
    grid->addWidget(editBaud, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("File:")), 1, 0);
    editFile = new QLineEdit(PanelMain);
    editFile->setObjectName(QStringLiteral("editFile"));
    editFile->setReadOnly(true);
    editFile->setPlaceholderText(QStringLiteral("Click to select a firmware file"));
    editFile->setToolTip(QStringLiteral("Click to select a firmware file"));
    editFile->installEventFilter(this);
    grid->addWidget(editFile, 1, 1, 1, 2);
    btnBrowse = new QPushButton(QStringLiteral("..."), PanelMain);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    connect(btnBrowse, &QPushButton::clicked, this, &TFormMain::btnBrowseClick);
    grid->addWidget(btnBrowse, 1, 3);
    main->addLayout(grid);

    PanelCustcodes = new QFrame(PanelMain);
    PanelCustcodes->setObjectName(QStringLiteral("PanelCustcodes"));
    auto* codes = new QVBoxLayout(PanelCustcodes);
    codes->setContentsMargins(0, 0, 0, 0);
    PanelCustcodesInput = new QFrame(PanelCustcodes);
    PanelCustcodesInput->setObjectName(QStringLiteral("PanelCustcodesInput"));
    PanelCustcodesInput->installEventFilter(this);
    auto* input = new QHBoxLayout(PanelCustcodesInput);
    auto addEdit = [&](const QString& label, const QString& name) {
        input->addWidget(new QLabel(label, PanelCustcodesInput));
        auto* e = new QLineEdit(PanelCustcodesInput);
        e->setObjectName(name);
        e->setMaximumWidth(70);
        e->installEventFilter(this);
        input->addWidget(e);
        return e;
    };
    EditCF = addEdit(QStringLiteral("CF-code:"), QStringLiteral("EditCF"));
    EditDF = addEdit(QStringLiteral("DF-code:"), QStringLiteral("EditDF"));
    EditGF = addEdit(QStringLiteral("GF-code:"), QStringLiteral("EditGF"));
    btnSave = new QPushButton(QStringLiteral("&Save as ..."), PanelCustcodesInput);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave, &QPushButton::clicked, this, &TFormMain::btnSaveClick);
    input->addWidget(btnSave);
    codes->addWidget(PanelCustcodesInput);
    main->addWidget(PanelCustcodes);

    chkCCODES = new QCheckBox(QStringLiteral("Download customer codes"), PanelMain);
    chkCCODES->setObjectName(QStringLiteral("chkCCODES"));
    chkCCODES->setChecked(m_f.downloadCodes);
    connect(chkCCODES, &QCheckBox::toggled, this, [this](bool on) { m_f.downloadCodes = on; });
    main->addWidget(chkCCODES);

    Bevel1 = new QFrame(PanelMain);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    main->addWidget(Bevel1);

    ProgressBar1 = new QProgressBar(PanelMain);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
    main->addWidget(ProgressBar1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnDownload = new QPushButton(QStringLiteral("&Download"), PanelMain);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    connect(btnDownload, &QPushButton::clicked, this, &TFormMain::btnDownloadClick);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelMain);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TFormMain::btnCancelClick);
    btnExit = new QPushButton(QStringLiteral("E&xit"), PanelMain);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnExit);
    main->addLayout(buttons);
    outer->addWidget(PanelMain);

    // Debug panel: single steps of the session on the port as it stands.
    PanelDebug = new QFrame(central);
    PanelDebug->setObjectName(QStringLiteral("PanelDebug"));
    auto* dbg = new QVBoxLayout(PanelDebug);
    auto* fields = new QHBoxLayout;
    EditPwd = new QLineEdit(PanelDebug);
    EditPwd->setObjectName(QStringLiteral("EditPwd"));
    EditPwd->setPlaceholderText(QStringLiteral("password (32 bytes)"));
    connect(EditPwd, &QLineEdit::textEdited, this, [this](const QString& t) { m_f.session().setPasswordText(t.trimmed()); });
    ReaderCustcodes = new QLineEdit(PanelDebug);
    ReaderCustcodes->setObjectName(QStringLiteral("ReaderCustcodes"));
    ReaderCustcodes->setPlaceholderText(QStringLiteral("custcodes (12 bytes)"));
    connect(ReaderCustcodes, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_f.session().setReaderCodeText(t.trimmed()); });
    fields->addWidget(EditPwd, 3);
    fields->addWidget(ReaderCustcodes, 2);
    dbg->addLayout(fields);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    auto addButton = [&](QHBoxLayout* row, const QString& name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, PanelDebug);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, slot] {
            slot();
            UpdateControls();
        });
        row->addWidget(b);
    };
    addButton(row1, QStringLiteral("btnConnect"), QStringLiteral("Connect"), [this] { m_f.OpenPort(); });
    addButton(row1, QStringLiteral("btnDisconnect"), QStringLiteral("Disconnect"), [this] { m_f.ClosePort(); });
    addButton(row1, QStringLiteral("btnGetVersion"), QStringLiteral("GetVersion"), [this] { m_f.DebugGetVersion(); });
    addButton(row1, QStringLiteral("btnGetPwd"), QStringLiteral("GetPwd"), [this] { m_f.DebugGetPwd(); });
    addButton(row1, QStringLiteral("btnGetCC"), QStringLiteral("GetCC"), [this] {
        m_f.DebugGetCC();
        refreshCodeEdits();
    });
    addButton(row1, QStringLiteral("btnInvokeBSL"), QStringLiteral("InvokeBSL"), [this] { m_f.DebugInvokeBsl(); });
    addButton(row1, QStringLiteral("btnSendPwd"), QStringLiteral("SendPwd"), [this] { m_f.DebugSendPwd(); });
    addButton(row2, QStringLiteral("btnSetBaud"), QStringLiteral("SetBaud"), [this] { m_f.DebugSetBaud(); });
    addButton(row2, QStringLiteral("btnEraseMain"), QStringLiteral("EraseMain"), [this] { m_f.DebugEraseMain(); });
    addButton(row2, QStringLiteral("btnMassErase"), QStringLiteral("MassErase"), [this] { m_f.DebugMassErase(); });
    addButton(row2, QStringLiteral("btnWriteFile"), QStringLiteral("Download"), [this] { m_f.DebugDownload(); });
    addButton(row2, QStringLiteral("btnRunAppl"), QStringLiteral("RunAppl"), [this] { m_f.DebugRunAppl(); });
    EditReadDataAddr = new QLineEdit(PanelDebug);
    EditReadDataAddr->setObjectName(QStringLiteral("EditReadDataAddr"));
    EditReadDataAddr->setPlaceholderText(QStringLiteral("addr"));
    EditReadDataAddr->setMaximumWidth(60);
    EditReadDataLen = new QLineEdit(PanelDebug);
    EditReadDataLen->setObjectName(QStringLiteral("EditReadDataLen"));
    EditReadDataLen->setPlaceholderText(QStringLiteral("len"));
    EditReadDataLen->setMaximumWidth(40);
    row2->addWidget(EditReadDataAddr);
    row2->addWidget(EditReadDataLen);
    addButton(row2, QStringLiteral("btnReadData"), QStringLiteral("ReadData"),
              [this] { m_f.DebugReadData(EditReadDataAddr->text(), EditReadDataLen->text()); });
    dbg->addLayout(row1);
    dbg->addLayout(row2);
    Memo = new QPlainTextEdit(PanelDebug);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setMinimumHeight(200);
    dbg->addWidget(Memo, 1);
    PanelDebug->hide();
    outer->addWidget(PanelDebug, 1);

    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    setMinimumWidth(520);
}

void TFormMain::UpdateControls()
{
    const bool idle = m_f.idle();
    for (QWidget* w : std::initializer_list<QWidget*>{editPort, editBaud, editFile, btnBrowse, EditCF, EditDF, EditGF,
                                                      btnSave, chkCCODES})
        w->setEnabled(idle);
    btnDownload->setEnabled(idle && m_f.fileValid());
    btnExit->setVisible(idle);
    btnCancel->setVisible(m_f.portOpen() && !m_f.automatic);
    PanelCustcodes->setVisible(m_f.codesPanel);
    PanelCustcodesInput->setVisible(m_f.image().hasCodeRecord);
    chkCCODES->setVisible(m_f.image().hasCodeRecord);
    chkCCODES->setChecked(m_f.downloadCodes);
    btnSave->setVisible(!m_f.automatic);
    Bevel1->setVisible(!m_f.codesPanel);
    if (EditPwd->text() != m_f.session().passwordText())
        EditPwd->setText(m_f.session().passwordText());
    if (ReaderCustcodes->text() != m_f.session().readerCodeText())
        ReaderCustcodes->setText(m_f.session().readerCodeText());
}

void TFormMain::refreshCodeEdits()
{
    auto show = [](QLineEdit* e, int v) { e->setText(v ? QString::number(v) : QString()); };
    show(EditCF, m_f.codes.cf);
    show(EditDF, m_f.codes.df);
    show(EditGF, m_f.codes.gf);
}

void TFormMain::showFileName()
{
    const QFontMetrics fm(editFile->font());
    const int room = std::max(50, editFile->width() - 6);
    editFile->setText(m_f.fileName.isEmpty()
                          ? QString()
                          : ShortenFileName(m_f.fileName, room, [&](const QString& t) { return fm.horizontalAdvance(t); }));
    editFile->setToolTip(m_f.fileName.isEmpty() ? QStringLiteral("Click to select a firmware file") : m_f.fileName);
}

void TFormMain::layoutWindow()
{
    PanelMain->adjustSize();
    centralWidget()->adjustSize();
    if (!PanelDebug->isVisible())
        resize(width(), minimumSizeHint().height());
    else
        resize(width(), std::max(height(), minimumSizeHint().height() + 200));
}

bool TFormMain::debugPanelShown() const
{
    return PanelDebug->isVisible();
}

void TFormMain::ToggleDebugPanel(bool open)
{
    PanelDebug->setVisible(open);
    layoutWindow();
}

void TFormMain::OnApplActivate()
{
    if (m_f.idle()) {
        m_f.LoadImage();
        UpdateControls();
    }
    if (m_f.automatic && !m_autoStarted) {
        m_autoStarted = true;
        QTimer::singleShot(0, this, &TFormMain::btnDownloadClick);
    }
}

void TFormMain::btnDownloadClick()
{
    if (!m_f.idle())
        return;
    if (EditCustCodeExit(nullptr) == false)
        return;
    m_f.Run();
    UpdateControls();
    if (m_f.automatic)
        close();
}

void TFormMain::btnCancelClick()
{
    m_f.Cancel();
}

void TFormMain::btnBrowseClick()
{
    const QString dir = m_f.fileName.isEmpty() ? QDir::currentPath() : QFileInfo(m_f.fileName).absolutePath();
    const QString path = openFileDialog(QApplication::applicationName() + QStringLiteral("  -  Open firmware file"), dir);
    if (path.isEmpty())
        return;
    if (m_f.BrowseTo(path))
        showFileName();
    UpdateControls();
}

void TFormMain::btnSaveClick()
{
    if (!EditCustCodeExit(nullptr))
        return;
    const QString path = saveFileDialog(QApplication::applicationName() + QStringLiteral("  -  Open hex file"),
                                        m_f.image().sourceName);
    if (!path.isEmpty())
        m_f.SaveImageAs(path);
}

bool TFormMain::EditCustCodeExit(QLineEdit* left)
{
    if (m_checkingEdits || !m_f.codesPanel)
        return true;
    m_checkingEdits = true;
    const auto err = CheckCodeEdits(EditCF->text(), EditDF->text(), EditGF->text(), m_f.codes);
    if (err) {
        m_prompts.error(err->message);
        QLineEdit* edits[3] = {EditCF, EditDF, EditGF};
        (left ? left : edits[err->field])->setFocus();
    }
    m_checkingEdits = false;
    return !err;
}

void TFormMain::closeEvent(QCloseEvent* e)
{
    if (m_f.portOpen()) {
        e->ignore();
        m_f.Cancel();
        return;
    }
    TFlasherSettings s;
    s.comport = editPort->currentText();
    s.baudrate = editBaud->currentText();
    s.file = m_f.fileName;
    s.left = x();
    s.top = y();
    if (!WriteFlasherSettings(m_settingsPath, s))
        m_prompts.error(QStringLiteral("Unable to write to %1").arg(m_settingsPath));
    e->accept();
}

bool TFormMain::eventFilter(QObject* o, QEvent* e)
{
    if (o == Logo && e->type() == QEvent::MouseButtonDblClick) {
        const auto mods = static_cast<QMouseEvent*>(e)->modifiers();
        if (PanelDebug->isVisible())
            ToggleDebugPanel(false);
        else if ((mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier))
            ToggleDebugPanel(true);
        return true;
    }
    if (o == editFile && editFile->isEnabled()) {
        if (e->type() == QEvent::MouseButtonRelease) {
            QTimer::singleShot(0, this, &TFormMain::btnBrowseClick);
            return true;
        }
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) {
            QTimer::singleShot(0, this, &TFormMain::btnBrowseClick);
            return true;
        }
    }
    if (o == PanelCustcodesInput && e->type() == QEvent::MouseButtonDblClick) {
        m_f.DoReadCodesFile();
        refreshCodeEdits();
        return true;
    }
    if ((o == EditCF || o == EditDF || o == EditGF) && e->type() == QEvent::FocusOut && !m_checkingEdits
        && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason
        && static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason) {
        QTimer::singleShot(0, this, [this, o] { EditCustCodeExit(static_cast<QLineEdit*>(o)); });
    }
    return QMainWindow::eventFilter(o, e);
}
