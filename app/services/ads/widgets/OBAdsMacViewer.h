#pragma once

#include "core/support/VTRLURLConnection.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class OBAds;
class OBAdsCampaign;
class QPushButton;
class QTextBrowser;
class QWidget;
class VTRLProgressSpinner;

// The window of one campaign: its page above a bottom band with the no-thanks button at
// the left and the open button at the right. The page is fetched from the campaign's page
// address and shown as rich text: no scripts run and nothing it refers to (images, style
// sheets) is loaded. A click on a link opens it in the browser when it is a web address and
// leaves the page as it is. Closing the window in any way discards the campaign for good.
//
// A displayed viewer keeps itself alive until its window has closed, then goes once that
// event is done; it is a child of the application object, so one still open goes with it.
// Main thread only.
class OBAdsMacViewer : public QObject, public VTRLURLConnectionDelegate
{
    Q_OBJECT
public:
    static constexpr qreal kContentWidth = 1100;
    static constexpr qreal kContentHeight = 600;
    static constexpr qreal kMinimumWidth = 600;
    static constexpr qreal kMinimumHeight = 300;
    // The band under the page that holds the buttons.
    static constexpr qreal kBottomBand = 52;
    static constexpr qreal kButtonMargin = 10;
    // Added to a button's fitted width.
    static constexpr qreal kButtonExtraWidth = 12;
    // The spinner's frame, y up: centred in the window's first width, 13 above the bottom;
    // it keeps that place when the window is resized.
    static constexpr QRectF kProgressIndicatorFrame{kContentWidth / 2 - 12, 13, 24, 24};
    // A campaign page larger than this is not shown.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;

    // The frames of the window's views (Qt coordinates) in a content of that size, for
    // buttons of those fitted sizes (the extra width not yet added).
    struct Frames
    {
        QRectF webView;
        QRectF showPromotedURLButton;
        QRectF noThanksButton;
        QRectF progressIndicator;
    };
    static Frames frames(const QSizeF& content, const QSizeF& openButtonFitted,
                         const QSizeF& noThanksButtonFitted);

    // The campaign presenter the application installs: a viewer, displayed.
    static void showCampaign(const std::shared_ptr<OBAdsCampaign>& campaign,
                             const std::shared_ptr<OBAds>& ads);

    // The checker may be null. The viewer is a child of the application object.
    OBAdsMacViewer(std::shared_ptr<OBAdsCampaign> campaign, std::shared_ptr<OBAds> ads);
    ~OBAdsMacViewer() override;

    // Builds the window (once), titles and centres it, brings it to the front and starts
    // loading the page; the window is then marked visible.
    void display();
    // Closes the window (which discards the campaign when it was displayed).
    void close();
    // The open button: the promoted address in the browser, then the window closes.
    void openPromotedPage();
    // The no-thanks button: the window closes.
    void noThankYou();
    // Any close of the window, once, while it is marked visible: unmarks it, discards the
    // campaign and lets the viewer go after the current event.
    void windowWillClose();

    bool windowIsVisible() const { return m_windowIsVisible; }
    // From display() until the page has arrived or could not be loaded.
    bool isLoadingPage() const { return m_pageConnection.isBusy(); }
    std::shared_ptr<OBAdsCampaign> campaign() const { return m_campaign; }
    std::shared_ptr<OBAds> ads() const { return m_ads; }
    // The views, made on first display (null before).
    QWidget* window() const { return m_window.get(); }
    QTextBrowser* webView() const { return m_webView; }
    QPushButton* showPromotedURLButton() const { return m_showPromotedURLButton; }
    QPushButton* noThanksButton() const { return m_noThanksButton; }
    VTRLProgressSpinner* progressIndicator() const { return m_progressIndicator; }

    // A click on a link of the page (relative links are taken from the page's address).
    void linkClicked(const QUrl& link);
    // Places the views for the window's current size.
    void layoutViews();

    void URLConnectionDidReceiveData(VTRLURLConnection* connection, const std::optional<QByteArray>& data,
                                     const VTRLURLConnectionContext& context) override;
    void URLConnectionDidFailWithError(VTRLURLConnection* connection, const VTRLURLConnectionError& error,
                                       const VTRLURLConnectionContext& context) override;

private:
    void buildWindowsAndViews();

    std::shared_ptr<OBAdsCampaign> m_campaign;
    std::shared_ptr<OBAds> m_ads;
    std::unique_ptr<QWidget> m_window;
    QTextBrowser* m_webView = nullptr;
    QPushButton* m_showPromotedURLButton = nullptr;
    QPushButton* m_noThanksButton = nullptr;
    VTRLProgressSpinner* m_progressIndicator = nullptr;
    VTRLURLConnection m_pageConnection{this};
    bool m_windowIsVisible = false;
};
