/*
 * Shows one campaign in a window of its own and discards the campaign when that window closes.
 * showCampaign() creates a viewer; display() then builds the views, centres the window and
 * requests the page, whose body arrives later in URLConnectionDidReceiveData() and goes into the
 * text view. The window class passes closing, resizing and the Return key back to the viewer, so
 * both buttons and the title bar's close button end in windowWillClose(). The flag set at the end
 * of display() lets that ending happen once, after which the viewer deletes itself together with
 * its window.
 */
#include "app/services/ads/widgets/OBAdsMacViewer.h"

#include "app/dialogs/VTRLProgressSpinner.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/services/ads/OBAds.h"
#include "app/services/ads/OBAdsCampaign.h"
#include "app/services/ads/OBAdsQuery.h"
#include "platform/plist/Bundle.h"
#include "platform/widgets/Workspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

const QString kStringTable = QStringLiteral("OBAds");

QString localizedString(const char* key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), {}, kStringTable);
}

// The page as rich text, and nothing it refers to: a page from the network must not make
// the application read local files or reach other addresses. The document answers every
// resource itself, since it would read local files when its view found none.
class CampaignPageDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The campaign window: every close reaches the viewer; Return presses the open button.
class CampaignWindow : public QWidget
{
public:
    explicit CampaignWindow(OBAdsMacViewer* viewer) : m_viewer(viewer) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The base class goes first; the viewer hears of the close only if the event is still
        // accepted, so a refused close leaves the campaign alone.
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_viewer)
            m_viewer->windowWillClose();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_viewer)
            m_viewer->layoutViews();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // A default button answers Return by itself only in a QDialog, and this is a plain
        // QWidget, so the window does the click. Key_Enter is the key of the numeric keypad.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_viewer &&
            m_viewer->showPromotedURLButton()) {
            m_viewer->showPromotedURLButton()->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Qt clears this pointer when the viewer is destroyed, hence the tests before its use.
    QPointer<OBAdsMacViewer> m_viewer;
};

QSizeF fittedSize(const QPushButton* button)
{
    return QSizeF(button->sizeHint());
}

} // namespace

// The rectangles are written with y upwards from the bottom edge and flipRect() turns them into
// Qt's top-down coordinates. For a content of 1100 by 600 and an open button fitted to 100 by 30,
// the button becomes 112 wide, starts at x 1100 - 10 - 112 = 978 and has its top at 600 - 10 - 30
// = 560. The page gets the 600 - 52 = 548 above the band.
OBAdsMacViewer::Frames OBAdsMacViewer::frames(const QSizeF& content, const QSizeF& openButtonFitted,
                                              const QSizeF& noThanksButtonFitted)
{
    using KitGeometry::flipRect;
    const qreal width = content.width();
    const qreal height = content.height();
    const QSizeF open(openButtonFitted.width() + kButtonExtraWidth, openButtonFitted.height());
    const QSizeF noThanks(noThanksButtonFitted.width() + kButtonExtraWidth, noThanksButtonFitted.height());
    Frames f;
    // A content lower than the band gives the page a height of 0 instead of a negative one.
    f.webView = flipRect(QRectF(0, kBottomBand, width, std::max<qreal>(0, height - kBottomBand)), height);
    f.showPromotedURLButton =
        flipRect(QRectF(QPointF(width - kButtonMargin - open.width(), kButtonMargin), open), height);
    f.noThanksButton = flipRect(QRectF(QPointF(kButtonMargin, kButtonMargin), noThanks), height);
    f.progressIndicator = flipRect(kProgressIndicatorFrame, height);
    return f;
}

void OBAdsMacViewer::showCampaign(const std::shared_ptr<OBAdsCampaign>& campaign,
                                  const std::shared_ptr<OBAds>& ads)
{
    // The viewer's methods use the campaign without a test, so a null one has to stop here.
    if (!campaign)
        return;
    // No reference is kept: the application object is the parent, and windowWillClose() normally
    // deletes the viewer long before that.
    auto* viewer = new OBAdsMacViewer(campaign, ads);
    viewer->display();
}

OBAdsMacViewer::OBAdsMacViewer(std::shared_ptr<OBAdsCampaign> campaign, std::shared_ptr<OBAds> ads)
    : QObject(QCoreApplication::instance()), m_campaign(std::move(campaign)), m_ads(std::move(ads))
{}

OBAdsMacViewer::~OBAdsMacViewer()
{
    // The reply would be written into the views, so the request is ended before they go.
    m_pageConnection.cancel();
    if (m_webView)
        QObject::disconnect(m_webView, nullptr, this, nullptr);
}

// The window owns the views made here as its children; the member pointers only refer to them and
// must not be deleted separately.
void OBAdsMacViewer::buildWindowsAndViews()
{
    if (m_window)
        return;
    m_window = std::make_unique<CampaignWindow>(this);
    m_window->setObjectName(QStringLiteral("OBAdsWindow"));
    m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                             Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->setMinimumSize(int(kMinimumWidth), int(kMinimumHeight));
    m_window->resize(int(kContentWidth), int(kContentHeight));

    auto* page = new QTextBrowser(m_window.get());
    // Installed before any page text is set, so the page is parsed only by the document that
    // refuses resources.
    page->setDocument(new CampaignPageDocument(page));
    // With link opening off, a click on a link is only reported through anchorClicked, and
    // linkClicked() decides what becomes of it.
    page->setOpenLinks(false);
    page->setOpenExternalLinks(false);
    page->setFrameShape(QFrame::NoFrame);
    page->viewport()->setAutoFillBackground(false);
    connect(page, &QTextBrowser::anchorClicked, this, &OBAdsMacViewer::linkClicked);
    m_webView = page;

    m_showPromotedURLButton = new QPushButton(localizedString("_OBAds_OpenButtonTitle"), m_window.get());
    m_showPromotedURLButton->setDefault(true);
    connect(m_showPromotedURLButton, &QPushButton::clicked, this, &OBAdsMacViewer::openPromotedPage);
    m_noThanksButton = new QPushButton(localizedString("_OBAds_NoThanksButtonTitle"), m_window.get());
    connect(m_noThanksButton, &QPushButton::clicked, this, &OBAdsMacViewer::noThankYou);

    m_progressIndicator = new VTRLProgressSpinner(m_window.get());
    m_progressIndicator->hide();
    // Qt holds back the resize event of a hidden window until it is shown, so the first placement
    // is made here, once all four views exist.
    layoutViews();
}

void OBAdsMacViewer::layoutViews()
{
    if (!m_window)
        return;
    const Frames f =
        frames(QSizeF(m_window->size()), fittedSize(m_showPromotedURLButton), fittedSize(m_noThanksButton));
    m_webView->setGeometry(f.webView.toRect());
    m_showPromotedURLButton->setGeometry(f.showPromotedURLButton.toRect());
    m_noThanksButton->setGeometry(f.noThanksButton.toRect());
    m_progressIndicator->setGeometry(f.progressIndicator.toRect());
}

void OBAdsMacViewer::display()
{
    buildWindowsAndViews();
    m_window->setWindowTitle(m_campaign->campaignTitle());
    // Centres within the area left free by panels and docks. On a free area of 1920 by 1040 at the
    // origin, the first size of 1100 by 600 lands at 410, 220. Without a screen the position is
    // left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
    VTRLURLRequest request;
    request.URL = m_campaign->displayURL();
    request.timeoutInterval = OBAdsQuery::kTimeout;
    request.maxReplyBytes = kMaxPageBytes;
    m_pageConnection.executeRequest(request);
    // From here on a close counts; windowWillClose() ignores one that comes while the flag is
    // false.
    m_windowIsVisible = true;
}

// Goes through the window's close event, so that discarding and deleting happen in one place,
// windowWillClose().
void OBAdsMacViewer::close()
{
    if (m_window)
        m_window->close();
}

void OBAdsMacViewer::openPromotedPage()
{
    // The address is read before close(), which leads to the campaign being discarded.
    platform::Workspace::openNetworkURL(m_campaign->promotedURL());
    close();
}

void OBAdsMacViewer::noThankYou()
{
    close();
}

void OBAdsMacViewer::windowWillClose()
{
    if (!m_windowIsVisible)
        return;
    m_windowIsVisible = false;
    m_campaign->discardCampaign();
    // This runs inside the close event of a window the viewer owns; deleting at once would destroy
    // that window under its own event handler.
    deleteLater();
}

// A link "offer.html" on a page at "/ads/page.html" becomes "/ads/offer.html" on the same host,
// while an absolute link stays as it is.
void OBAdsMacViewer::linkClicked(const QUrl& link)
{
    // The page stays; a web address goes to the browser, anything else nowhere.
    platform::Workspace::openNetworkURL(m_campaign->displayURL().resolved(link));
}

void OBAdsMacViewer::URLConnectionDidReceiveData(VTRLURLConnection*, const std::optional<QByteArray>& data,
                                                 const VTRLURLConnectionContext&)
{
    // An answer without a body is shown as an empty page.
    const QByteArray body = data.value_or(QByteArray());
    // The encoding comes from a byte order mark or the charset named in the HTML. A charset Qt
    // cannot decode gives an invalid decoder, and the bytes are then read as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    const QString html = decoder.isValid() ? decoder.decode(body) : QString::fromUtf8(body);
    m_webView->setHtml(html);
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
}

// The page could not be loaded: the window stays as it is, its spinner turning.
void OBAdsMacViewer::URLConnectionDidFailWithError(VTRLURLConnection*, const VTRLURLConnectionError&,
                                                   const VTRLURLConnectionContext&)
{}
