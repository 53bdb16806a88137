/*
 * Builds the side bar's Frequency panel as four stacked sub-panels (region line, channel line, an
 * options area and Set/Get buttons) and keeps them in step with a FrequencyRegions object. User
 * edits go to FrequencyRegions through signal handlers. Its panelChanged signal makes refresh copy
 * the lists, indexes and hopping state back into the widgets, with m_filling set so those changes
 * are not sent back. applyRules takes enabling and visibility from FrequencyRegions::panelRules
 * for the remembered connection state, which signal handlers reuse. Get reads through RegisterIO,
 * and clicks on the region label, the region line's free space or the warning label all start the
 * region set-up.
 */
#include "FrequencyPanel.h"

#include "RegisterIO.h"
#include "Regions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Emits only for a left-button release inside the label, so pressing and dragging off the
    // label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

FrequencyPanel::FrequencyPanel(FrequencyRegions& regions, RegisterIO& io, QWidget* parent)
    : QWidget(parent)
    , m_regions(regions)
    , m_io(io)
{
    setObjectName(QStringLiteral("FrequencyPanel"));

    PanelFrequencyRegion = new QWidget(this);
    PanelFrequencyRegion->setObjectName(QStringLiteral("PanelFrequencyRegion"));
    lblRegion = new ClickableLabel(QStringLiteral("Region . . . . . . ."), PanelFrequencyRegion);
    lblRegion->setObjectName(QStringLiteral("lblRegion"));
    EditRegion = new QComboBox(PanelFrequencyRegion);
    EditRegion->setObjectName(QStringLiteral("EditRegion"));
    chkHop = new QCheckBox(QStringLiteral("Frequency hopping (FHSS)"), PanelFrequencyRegion);
    chkHop->setObjectName(QStringLiteral("chkHop"));
    auto* regionLayout = new QGridLayout(PanelFrequencyRegion);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    regionLayout->addWidget(lblRegion, 0, 0);
    regionLayout->addWidget(EditRegion, 0, 1);
    regionLayout->addWidget(chkHop, 1, 0, 1, 2);

    PanelFrequencyChannel = new QWidget(this);
    PanelFrequencyChannel->setObjectName(QStringLiteral("PanelFrequencyChannel"));
    lblFrequency = new QLabel(QStringLiteral("Frequency . . . . . . . . . ."), PanelFrequencyChannel);
    lblFrequency->setObjectName(QStringLiteral("lblFrequency"));
    FrequencyChannel = new QComboBox(PanelFrequencyChannel);
    FrequencyChannel->setObjectName(QStringLiteral("FrequencyChannel"));
    auto* channelLayout = new QHBoxLayout(PanelFrequencyChannel);
    channelLayout->setContentsMargins(0, 0, 0, 0);
    channelLayout->addWidget(lblFrequency);
    channelLayout->addWidget(FrequencyChannel, 1);

    PanelFrequencyOptions = new QWidget(this);
    PanelFrequencyOptions->setObjectName(QStringLiteral("PanelFrequencyOptions"));
    m_optionsLayout = new QVBoxLayout(PanelFrequencyOptions);
    m_optionsLayout->setContentsMargins(0, 0, 0, 0);

    PanelFrequencyButtons = new QWidget(this);
    PanelFrequencyButtons->setObjectName(QStringLiteral("PanelFrequencyButtons"));
    btnSetFrequency = new QPushButton(QStringLiteral("Set"), PanelFrequencyButtons);
    btnSetFrequency->setObjectName(QStringLiteral("btnSetFrequency"));
    btnGetFrequency = new QPushButton(QStringLiteral("Get"), PanelFrequencyButtons);
    btnGetFrequency->setObjectName(QStringLiteral("btnGetFrequency"));
    auto* buttons = new QHBoxLayout(PanelFrequencyButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(btnSetFrequency);
    buttons->addWidget(btnGetFrequency);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PanelFrequencyRegion);
    layout->addWidget(PanelFrequencyChannel);
    layout->addWidget(PanelFrequencyOptions);
    layout->addWidget(PanelFrequencyButtons);

    // Without the m_filling check, refresh's own setCurrentIndex calls would be written back into
    // FrequencyRegions.
    connect(EditRegion, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_regions.setEditRegionIndex(index);
    });
    connect(FrequencyChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_regions.setFrequencyChannelIndex(index);
    });
    connect(chkHop, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        m_regions.setHopping(on);
        // Uses the last connection state given to applyRules, since a toggle carries none.
        applyRules(m_connected); // the channel list hides while hopping
    });
    // A click on the region label goes straight to the set-up, whatever the region state.
    connect(lblRegion, &ClickableLabel::clicked, &m_regions, &FrequencyRegions::SetupRegionClick);
    connect(btnSetFrequency, &QPushButton::clicked, this, &FrequencyPanel::btnSetFrequencyClick);
    connect(btnGetFrequency, &QPushButton::clicked, this, &FrequencyPanel::btnGetFrequencyClick);
    // Every panel change reloads all widgets from FrequencyRegions.
    connect(&m_regions, &FrequencyRegions::panelChanged, this, &FrequencyPanel::refresh);
    connect(&m_regions, &FrequencyRegions::regionChanged, this, [this] { applyRules(m_connected); });
    // The first fill happens before any rules are applied, and the rules start as disconnected
    // until the window calls applyRules.
    refresh();
    applyRules(false);
}

void FrequencyPanel::refresh()
{
    // All widget changes below happen with m_filling set, so the index and toggle handlers ignore
    // them.
    m_filling = true;
    const QStringList regionItems = m_regions.editRegionItems();
    // Existing region entries are renamed in place and missing ones appended; entries beyond the
    // new list's length stay in the combo box.
    for (int i = 0; i < regionItems.size(); ++i) {
        if (i < EditRegion->count())
            EditRegion->setItemText(i, regionItems[i]);
        else
            EditRegion->addItem(regionItems[i]);
    }
    EditRegion->setCurrentIndex(m_regions.editRegionIndex());
    const QStringList channels = m_regions.frequencyChannelItems();
    QStringList shown;
    for (int i = 0; i < FrequencyChannel->count(); ++i)
        shown << FrequencyChannel->itemText(i);
    // The channel list is rebuilt only when its texts differ, so an unchanged list is not cleared
    // and refilled on every refresh.
    if (shown != channels) {
        FrequencyChannel->clear();
        FrequencyChannel->addItems(channels);
    }
    FrequencyChannel->setCurrentIndex(m_regions.frequencyChannelIndex());
    chkHop->setChecked(m_regions.hopping());
    // Also set in applyRules, so the hop box follows hopEditable after either call.
    chkHop->setEnabled(m_regions.hopEditable());
    // While no region is named the whole region line starts the set-up.
    PanelFrequencyRegion->setCursor(m_regions.regionPanelClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_filling = false;
}

void FrequencyPanel::applyRules(bool connected)
{
    // Remembered for the handlers that re-apply the rules without knowing the connection state.
    m_connected = connected;
    const FrequencyRegions::PanelRules r = m_regions.panelRules(connected);
    PanelFrequencyRegion->setEnabled(r.regionPanelEnabled);
    EditRegion->setEnabled(r.editRegionEnabled);
    chkHop->setVisible(r.hopShown);
    // The options area shows and hides together with the hop check box.
    PanelFrequencyOptions->setVisible(r.hopShown);
    btnSetFrequency->setEnabled(r.setEnabled);
    PanelFrequencyChannel->setVisible(r.channelShown);
    // Re-applied here because changing visibility does not restore the enabled state refresh set.
    chkHop->setEnabled(m_regions.hopEditable());
}

void FrequencyPanel::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Clicks on the region line's free space; the combo box takes its own.
    if (event->button() == Qt::LeftButton && m_regions.regionPanelClickable() && PanelFrequencyRegion->isEnabled()
        && PanelFrequencyRegion->geometry().contains(event->position().toPoint()))
        m_regions.SetupRegionClick();
}

void FrequencyPanel::btnSetFrequencyClick()
{
    // A second click arriving while the first is still being handled is dropped instead of running
    // the set again.
    if (m_busy)
        return;
    m_busy = true;
    m_regions.btnSetFrequencyClick();
    m_busy = false;
    // The rules are applied again because the set may have changed the region or hopping state
    // they depend on.
    applyRules(m_connected);
}

void FrequencyPanel::btnGetFrequencyClick()
{
    if (m_busy)
        return;
    m_busy = true;
    // Get reads through RegisterIO's register read, not through FrequencyRegions.
    m_io.btnReadRegsClick();
    m_busy = false;
}

RegionWarningPanel::RegionWarningPanel(FrequencyRegions& regions, QWidget* parent)
    : ClickableLabel(QString::fromUtf8(kRegionNoticeText), parent)
{
    setObjectName(QStringLiteral("PanelWarningNoRegion"));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QLabel { background: #ffd23f; font-weight: bold; padding: 4px; }"));
    // Starts visible or hidden from the current state, then follows regionWarningChanged, whose
    // bool goes straight into setVisible.
    setVisible(regions.regionWarningVisible());
    connect(&regions, &FrequencyRegions::regionWarningChanged, this, &QWidget::setVisible);
    connect(this, &ClickableLabel::clicked, &regions, &FrequencyRegions::SetupRegionClick);
}
