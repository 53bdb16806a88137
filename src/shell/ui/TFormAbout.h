#pragma once
// The about box, also the start-up splash: banner, product name, description,
// version, legal notice and the maker's website.

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QFrame;

// The banner across the top of the about box, drawn rather than stored.
class AboutBanner : public QWidget
{
    Q_OBJECT
public:
    explicit AboutBanner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kClientWidth = 400;
    static constexpr int kClientHeight = 320;
    static constexpr int kBannerHeight = 100;

    explicit TFormAbout(QWidget* parent = nullptr);

    // The ProductVersion with its dots removed, as a number (1.00 gives 100).
    static int ProductVersionNumber();

    // Non-modal show while the main window is built; HideSplash ends it.
    void ShowSplash();
    void HideSplash();

    // How the website address is opened (the user's browser by default).
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }

    AboutBanner* Banner;
    QFrame* Panel;
    QLabel* lblProductName;
    QFrame* OrangeBar;
    QLabel* lblFileDescription;
    QLabel* Label2;
    QLabel* lblProductVersion;
    QLabel* lblLegal;
    QLabel* lblWebsite;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(const QUrl&)> m_openUrl;
};
