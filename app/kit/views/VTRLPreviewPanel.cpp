/*
 * Previews one item at a time in a tool window: an image, the start of a text, or an icon with
 * type and size. makeKeyAndOrderFront() looks up the widget tree for a controller, gives it
 * control and then loads the current item from the data source. showItem() picks the kind of
 * preview; text goes to a child editor, while paintEvent() draws the other kinds. Folder sizes are
 * summed on a pool thread and come back through the main queue, guarded by a cancel flag made anew
 * for each count. Hiding the panel cancels the count and ends control.
 */
#include "app/kit/views/VTRLPreviewPanel.h"

#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLPreviewPanelController.h"
#include "app/kit/views/VTRLPreviewPanelDataSource.h"
#include "app/kit/views/VTRLPreviewPanelDelegate.h"
#include "app/svg/SVGImage.h"
#include "core/files/VTRLFileManager.h"
#include "core/support/VTRLLanguageAuxiliaries.h"
#include "platform/fs/FileContents.h"
#include "platform/proc/MainQueue.h"
#include "platform/proc/ThreadSanitizer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringDecoder>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

QPointer<VTRLPreviewPanel>& sharedPanel()
{
    // Empties itself when the panel is deleted by anyone, so the next request makes a new one.
    static QPointer<VTRLPreviewPanel> panel;
    return panel;
}

constexpr QSize kPanelSize(520, 440);
// Stands for the thread pool's queue that folder counts go through.
const char kCountChannel = 0;
constexpr int kIconSide = 128;

// The start of a regular file: at most the bound, never waiting on a pipe or a device.
std::optional<QByteArray> readStart(const QString& path, qint64 bound)
{
    // Fails for anything but a regular file that can be opened; showItem() then falls back to the
    // information view.
    const platform::FileDescriptor fd = platform::openRegularFile(QFile::encodeName(path));
    if (!fd.isValid())
        return std::nullopt;
    QByteArray bytes(bound, Qt::Uninitialized);
    const qint64 read = platform::readFully(fd.get(), bytes.data(), bound);
    if (read < 0)
        return std::nullopt;
    // The buffer starts uninitialized, so the part a short file didn't fill has to go.
    bytes.truncate(read);
    return bytes;
}

// UTF-8 with invalid sequences replaced; a sequence cut at the end of the bytes read is
// left out rather than shown as an error.
QString decodeText(const QByteArray& bytes)
{
    // The decoder keeps an unfinished sequence as state for a next call, which doesn't come here;
    // a plain one-shot conversion would put a replacement character in its place.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

} // namespace

VTRLPreviewPanel* VTRLPreviewPanel::sharedPreviewPanel()
{
    QPointer<VTRLPreviewPanel>& panel = sharedPanel();
    if (!panel) {
        panel = new VTRLPreviewPanel;
        if (auto* app = QCoreApplication::instance()) {
            // The panel has no parent to delete it, and a widget must not outlive the application.
            // With the panel as context, the connection ends with it, and a later panel makes its
            // own.
            QObject::connect(app, &QCoreApplication::aboutToQuit, panel, [] { resetSharedPreviewPanel(); });
        }
    }
    return panel;
}

VTRLPreviewPanel* VTRLPreviewPanel::existingSharedPreviewPanel()
{
    return sharedPanel();
}

void VTRLPreviewPanel::resetSharedPreviewPanel()
{
    delete sharedPanel().data();
    sharedPanel() = nullptr;
}

VTRLPreviewPanel::VTRLPreviewPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool), m_textView(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("previewPanel"));
    setWindowTitle(tr("Preview"));
    resize(kPanelSize);
    setFocusPolicy(Qt::StrongFocus);
    m_textView->setReadOnly(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The panel keeps the focus, so Escape and the delegate's keys reach keyPressEvent() rather
    // than the editor.
    m_textView->setFocusPolicy(Qt::NoFocus);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->document()->setDocumentMargin(12);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    m_textView->hide();
}

VTRLPreviewPanel::~VTRLPreviewPanel()
{
    // A count may still be running. It shares ownership of the flag, so it can read it after the
    // panel has gone.
    if (m_countCancel)
        m_countCancel->store(true);
}

// ---- Control -------------------------------------------------------------------------------

void VTRLPreviewPanel::makeKeyAndOrderFront(QWidget* firstResponder)
{
    QWidget* responder = firstResponder;
    if (!responder) {
        QWidget* active = QApplication::activeWindow();
        // When the panel itself is the active window, its own focus widget is no guide to a
        // controller, so the application's is asked. The walk below stops at the panel in either
        // case.
        responder = active && active != this ? active->focusWidget() : QApplication::focusWidget();
    }
    // Goes from the responder up through its parents to the first widget that is a controller and
    // accepts. If none does, the present controller keeps control.
    for (QWidget* widget = responder; widget && widget != this; widget = widget->parentWidget()) {
        auto* controller = dynamic_cast<VTRLPreviewPanelController*>(widget);
        if (!controller || !controller->acceptsPreviewPanelControl(this))
            continue;
        // The old controller is released before the new one begins. One that already has control
        // isn't ended and begun again; its items are just reloaded below.
        if (m_controller != widget) {
            endControl();
            m_controller = widget;
            controller->beginPreviewPanelControl(this);
        }
        break;
    }
    // Must follow the change of controller, which may set a new source, and precede the placing,
    // which asks for the frame of the item now shown.
    reloadData();
    placeBesideSourceFrame();
    show();
    raise();
    activateWindow();
}

void VTRLPreviewPanel::endControl()
{
    // Cleared before the call, so if the controller hides the panel in response, the nested
    // endControl() finds nothing to end.
    QPointer<QObject> previous = m_controller;
    m_controller = nullptr;
    if (auto* controller = dynamic_cast<VTRLPreviewPanelController*>(previous.data()))
        controller->endPreviewPanelControl(this);
}

// Drops the object from whichever of the three roles it holds, without calling
// endPreviewPanelControl() on it.
void VTRLPreviewPanel::forgetController(QObject* object)
{
    if (m_controller == object)
        m_controller = nullptr;
    if (m_dataSource == object)
        m_dataSource = nullptr;
    if (m_delegate == object)
        m_delegate = nullptr;
}

void VTRLPreviewPanel::setDataSource(QObject* dataSource)
{
    // Loads nothing by itself; reloadData() shows the new source's item.
    m_dataSource = dataSource;
}

void VTRLPreviewPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The count's result would have nobody to show it to; loading the item again starts a new
    // count.
    if (m_countCancel)
        m_countCancel->store(true);
    endControl();
}

void VTRLPreviewPanel::placeBesideSourceFrame()
{
    auto* delegate = dynamic_cast<VTRLPreviewPanelDelegate*>(m_delegate.data());
    const QRect frame =
        delegate && m_item ? delegate->previewPanelSourceFrameOnScreenForPreviewItem(this, m_item) : QRect();
    // With no delegate, no item or no frame, the panel stays where it is.
    if (frame.isNull())
        return;
    // Directly under the frame, left edges in line: a frame from y 200, 20 high, puts the panel's
    // top at 220.
    QRect wanted(frame.bottomLeft() + QPoint(0, 1), size());
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        // Right and bottom are limited first, left and top last, so a panel larger than the screen
        // keeps its top left corner visible. With 440 of height and a screen ending at 600, a top
        // of 220 moves up to 160.
        wanted.moveRight(std::min(wanted.right(), available.right()));
        wanted.moveBottom(std::min(wanted.bottom(), available.bottom()));
        wanted.moveLeft(std::max(wanted.left(), available.left()));
        wanted.moveTop(std::max(wanted.top(), available.top()));
    }
    move(wanted.topLeft());
}

// ---- Items ---------------------------------------------------------------------------------

void VTRLPreviewPanel::reloadData()
{
    showCurrentItem();
}

void VTRLPreviewPanel::setCurrentPreviewItemIndex(int index)
{
    // Just the lower limit is applied here; the upper one needs the source's count and is applied
    // when the item is shown.
    m_currentIndex = std::max(index, 0);
    showCurrentItem();
}

void VTRLPreviewPanel::showCurrentItem()
{
    auto* source = dynamic_cast<VTRLPreviewPanelDataSource*>(m_dataSource.data());
    const int count = source ? source->numberOfPreviewItemsInPreviewPanel(this) : 0;
    // Also keeps the clamp below valid, which needs a count of at least one. The index is left as
    // it was.
    if (count <= 0) {
        showItem(nullptr);
        return;
    }
    // The list may have shrunk since the index was set: index 7 with 3 items left becomes 2.
    m_currentIndex = std::clamp(m_currentIndex, 0, count - 1);
    showItem(source->previewPanelPreviewItemAtIndex(this, m_currentIndex));
}

QString VTRLPreviewPanel::shownText() const
{
    return m_kind == PreviewKind::Text ? m_textView->toPlainText() : QString();
}

void VTRLPreviewPanel::showItem(const std::shared_ptr<VTRLQuickLookPreviewItem>& item)
{
    // The old count is cancelled before anything is cleared, so that its result can't land on the
    // new item.
    if (m_countCancel)
        m_countCancel->store(true);
    m_countCancel.reset();
    m_item = item;
    m_kind = PreviewKind::None;
    m_image = QImage();
    m_icon = QImage();
    m_name.clear();
    m_kindText.clear();
    m_sizeText.clear();
    m_textView->hide();
    m_textView->clear();

    const QUrl url = item ? item->previewItemURL() : QUrl();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        m_name = QFileInfo(path).fileName();
        setWindowTitle(m_name);
        const QFileInfo info(path);
        // Folders go first, since readStart() takes regular files alone.
        if (info.isDir()) {
            showInformation(url, true);
        } else if (const std::optional<QByteArray> start = readStart(path, kMaxTextBytes)) {
            // Judged by name and content together, from the bytes already read.
            const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(path, *start);
            if (type.name().startsWith(u"image/") &&
                QImageReader::supportedMimeTypes().contains(type.name().toLatin1()))
                m_image = SVGImage::readImageFile(path);
            // An image that couldn't be read is still null here and falls through to text, if its
            // type inherits plain text, or else to the information view.
            if (!m_image.isNull()) {
                m_kind = PreviewKind::Image;
            } else if (type.inherits(QStringLiteral("text/plain"))) {
                m_kind = PreviewKind::Text;
                // A file longer than the bound shows just its beginning.
                m_textView->setPlainText(decodeText(*start));
                m_textView->show();
            } else {
                showInformation(url, false);
            }
        } else {
            showInformation(url, false);
        }
    }
    update();
    emit previewChanged();
}

void VTRLPreviewPanel::showInformation(const QUrl& url, bool folder)
{
    VTRLFileManager* files = VTRLFileManager::sharedInstance();
    m_kind = PreviewKind::Information;
    m_icon = files->iconForFileAtURL(url, QSize(kIconSide, kIconSide));
    m_kindText = VTRLLanguageAuxiliaries::localizedTypeOfFileAtURL(url);
    // A folder's size text stays empty until its count arrives, and paintEvent() draws "…" for it
    // meanwhile.
    if (folder)
        countFolder(url);
    else
        m_sizeText = VTRLLanguageAuxiliaries::localizedSizeString(files->sizeOfFileAtURL(url));
}

void VTRLPreviewPanel::countFolder(const QUrl& url)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The flag's address also names the count: a later item replaces or resets the pointer, and an
    // older count no longer matches it.
    m_countCancel = cancel;
    QPointer<VTRLPreviewPanel> panel(this);
    auto count = [url, cancel, panel] {
        // Takes what handOver() below passed on the same channel.
        platform::ThreadSanitizer::takeOver(&kCountChannel);
        const quint64 size = VTRLFileManager::sharedInstance()->sizeOfDirectoryAtURL(url, cancel.get());
        // The number of a cancelled count is dropped.
        if (cancel->load())
            return;
        // Widgets belong to the main thread, so the panel is tested and changed there, not on the
        // pool's thread.
        platform::MainQueue::async([panel, cancel, size] {
            // Only the count of the item still shown is shown.
            if (!panel || cancel->load() || panel->m_countCancel != cancel)
                return;
            panel->m_sizeText = VTRLLanguageAuxiliaries::localizedSizeString(size);
            panel->update();
            emit panel->previewChanged();
        });
    };
    // The hand-over comes after the work is moved into its runnable, which the pool's
    // thread reads.
    QRunnable* runnable = QRunnable::create(std::move(count));
    platform::ThreadSanitizer::handOver(&kCountChannel);
    // The pool deletes the runnable once it has run.
    QThreadPool::globalInstance()->start(runnable);
}

// ---- Events ----------------------------------------------------------------------------------

void VTRLPreviewPanel::keyPressEvent(QKeyEvent* event)
{
    // Handled before the delegate is asked, so the delegate can't keep the panel from closing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    auto* delegate = dynamic_cast<VTRLPreviewPanelDelegate*>(m_delegate.data());
    if (delegate && delegate->previewPanelHandleEvent(this, event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VTRLPreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 236, 236));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
    if (m_kind == PreviewKind::Image && !m_image.isNull()) {
        // Scaled to fit, never enlarged beyond its own size.
        QSizeF size = m_image.size();
        // In a panel of 520 × 440 the area is 488 × 408, so an image of 976 × 408 is halved to 488
        // × 204, while one of 100 × 50 keeps its size.
        if (size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, m_image);
        return;
    }
    // Text needs no more than the background, as the editor covers the panel; without an item the
    // panel stays blank.
    if (m_kind != PreviewKind::Information)
        return;
    const QRectF iconRect(area.center().x() - kIconSide / 2.0, area.top() + 24, kIconSide, kIconSide);
    if (!m_icon.isNull())
        painter.drawImage(iconRect, m_icon);
    const QFont nameFont = KitStyle::font(QStringLiteral("Helvetica"), 16);
    const QFont lineFont = KitStyle::font(QStringLiteral("Helvetica Light"), 12);
    qreal y = iconRect.bottom() + 16;
    // Each call draws one line and moves y down past it, so the order of the calls is the order on
    // screen. Cutting in the middle keeps both the start of a long name and its extension.
    const auto line = [&](const QString& text, const QFont& font, const QColor& color) {
        const qreal height = QFontMetricsF(font).height();
        KitStyle::drawString(painter, text, QRectF(area.left(), y, area.width(), height), font, color,
                             KitStyle::LineBreakMode::TruncateMiddle, Qt::AlignHCenter | Qt::AlignTop);
        y += height + 4;
    };
    line(m_name, nameFont, KitStyle::textColor());
    line(m_kindText, lineFont, KitStyle::textGreyColor());
    line(m_sizeText.isEmpty() ? QStringLiteral("…") : m_sizeText, lineFont, KitStyle::textGreyColor());
}
