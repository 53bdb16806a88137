#include "TagListPage.h"

#include "GridList.h"
#include "TagListModel.h"
#include "TagReporter.h"
#include "UserPrompts.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {
// Larger rows than this are a typing error, not a layout choice.
constexpr int kMaxRowHeight = 500;
}

TagListPage::TagListPage(TagReporter* reporter, QWidget* parent)
    : QWidget(parent)
    , m_reporter(reporter)
{
    setObjectName(QStringLiteral("tsTaglist"));
    setWindowTitle(tr("Tag list"));
    m_model = new TagListModel(reporter, this);
    m_grid = new GridList(m_model, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopGrid"));
    for (int c = 0; c < 8; ++c) {
        QAction* item = m_popup->addAction(TagColumnHeader(c));
        item->setObjectName(QStringLiteral("mnuShowHideColumn_%1").arg(c));
        item->setData(c);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, c] { mnuShowHideColumnClick(c); });
        m_columnItems[c] = item;
    }
    m_popup->addSeparator()->setObjectName(QStringLiteral("mnuPopGridSeparator"));
    QAction* font = m_popup->addAction(QStringLiteral("Font ..."), this, &TagListPage::mnuChangeFontClick);
    font->setObjectName(QStringLiteral("mnuChangeFont"));
    QAction* rows = m_popup->addAction(QStringLiteral("Row height"), this, &TagListPage::mnuRowHeightClick);
    rows->setObjectName(QStringLiteral("mnuRowHeight"));
    m_popup->addSeparator();
    QAction* clear = m_popup->addAction(QStringLiteral("Clear"), this, &TagListPage::mnuClearScreenClick);
    clear->setObjectName(QStringLiteral("mnuClearTaglist"));
    QAction* exportItem = m_popup->addAction(QStringLiteral("Export ..."), this, &TagListPage::mnuExportClick);
    exportItem->setObjectName(QStringLiteral("mnuExportTaglist"));
    connect(m_popup, &QMenu::aboutToShow, this, &TagListPage::updateColumnChecks);
    updateColumnChecks();

    auto popupAt = [this](QWidget* from, const QPoint& pos) { m_popup->popup(from->mapToGlobal(pos)); };
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this, popupAt](const QPoint& pos) { popupAt(m_grid->viewport(), pos); });
    m_grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this, popupAt](const QPoint& pos) { popupAt(m_grid->horizontalHeader(), pos); });
}

bool TagListPage::HandleTagLine(const QString& line)
{
    return m_reporter->ParseTagEvent(line);
}

void TagListPage::loadSettings(const IniFile& ini)
{
    m_grid->loadSettings(ini);
    updateColumnChecks();
}

void TagListPage::saveSettings(IniFile& ini) const
{
    m_grid->saveSettings(ini);
}

void TagListPage::updateColumnChecks()
{
    for (int c = 0; c < 8; ++c)
        m_columnItems[c]->setChecked(m_grid->isColumnShown(c));
}

void TagListPage::mnuClearScreenClick()
{
    m_reporter->clear();
}

void TagListPage::mnuShowHideColumnClick(int column)
{
    m_grid->showHideColumn(column);
    updateColumnChecks();
}

void TagListPage::mnuChangeFontClick()
{
    std::optional<QFont> chosen;
    if (m_fontChooser) {
        chosen = m_fontChooser(m_grid->font());
    } else {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, m_grid->font(), this);
        if (ok)
            chosen = f;
    }
    if (chosen)
        m_grid->applyFont(*chosen);
}

void TagListPage::mnuRowHeightClick()
{
    const int current = m_grid->defaultRowHeight();
    const std::optional<QString> text = inputText(QStringLiteral("Row height: "), QString::number(current));
    if (!text)
        return;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    // unreadable or unusable input keeps the current height
    if (!ok || value < 1 || value > kMaxRowHeight || value == current)
        return;
    m_grid->setDefaultRowHeight(value);
    m_grid->horizontalHeader()->setFixedHeight(m_grid->minimumRowHeight());
}

void TagListPage::mnuExportClick()
{
    QString path;
    if (m_exportPathChooser)
        path = m_exportPathChooser();
    else
        path = QFileDialog::getSaveFileName(this, QStringLiteral("Export tag list"),
                                            QDir::home().filePath(QStringLiteral("taglist.csv")),
                                            QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    // The rows may trail the list by one refresh interval; export what the
    // list holds now, in the order the grid shows it.
    m_model->flush();
    QString error;
    if (!ExportTagListCsv(m_reporter->list(), path, m_model->rowOrder(), &error))
        showError(QStringLiteral("Error: cannot write %1 (%2)").arg(QDir::toNativeSeparators(path), error));
}

std::optional<QString> TagListPage::inputText(const QString& prompt, const QString& initial)
{
    const QString caption = QGuiApplication::applicationDisplayName();
    if (m_prompts)
        return m_prompts->inputText(caption, prompt, initial);
    bool ok = false;
    const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

void TagListPage::showError(const QString& text)
{
    if (m_prompts)
        m_prompts->error(text);
    else
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text);
}
