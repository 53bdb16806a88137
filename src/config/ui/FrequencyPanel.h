#pragma once
// The region, hopping and channel controls of the side bar's "Frequency"
// panel, bound to FrequencyRegions. The further options of the panel go into
// PanelFrequencyOptions (optionsLayout()); the side bar docks the whole widget.

#include <QLabel>
#include <QWidget>

class FrequencyRegions;
class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;
class RegisterIO;

// A label that reports clicks (the region line and the warning panel).
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class FrequencyPanel : public QWidget
{
    Q_OBJECT
public:
    FrequencyPanel(FrequencyRegions& regions, RegisterIO& io, QWidget* parent = nullptr);

    // The enabling rules depend on the link; the window calls this from its
    // UpdateUI (connected or not).
    void applyRules(bool connected);
    QVBoxLayout* optionsLayout() const { return m_optionsLayout; }

    void btnSetFrequencyClick();
    void btnGetFrequencyClick();

    QWidget* PanelFrequencyRegion;
    ClickableLabel* lblRegion;
    QComboBox* EditRegion;
    QCheckBox* chkHop;
    QWidget* PanelFrequencyChannel;
    QLabel* lblFrequency;
    QComboBox* FrequencyChannel;
    QWidget* PanelFrequencyOptions;
    QWidget* PanelFrequencyButtons;
    QPushButton* btnSetFrequency;
    QPushButton* btnGetFrequency;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    FrequencyRegions& m_regions;
    RegisterIO& m_io;
    QVBoxLayout* m_optionsLayout = nullptr;
    bool m_connected = false;
    bool m_filling = false;
    bool m_busy = false;
};

// PanelWarningNoRegion: shown while the reader's region is not configured; a
// click starts the region set-up.
class RegionWarningPanel : public ClickableLabel
{
    Q_OBJECT
public:
    explicit RegionWarningPanel(FrequencyRegions& regions, QWidget* parent = nullptr);
};
