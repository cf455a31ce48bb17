/*
 * Shows a view above a container, zooming it out of a source rectangle while the container blurs
 * behind it, and zooms it back on closing. The constructor does the whole opening: it takes
 * pictures of the container, builds labels, button and inlay, attaches itself and starts the
 * animation. While m_animating is set, a child widget showing still pictures covers the live
 * views; between animations paintEvent draws a blurred snapshot behind them. Closing takes new
 * pictures, runs the animation backwards and ends in finishClosing, which calls the completion
 * block, releases the shown view and deletes the overlay.
 */
#include "app/shell/overlay/VTRLBlurredOverlayView.h"

#include "app/shell/overlay/VTRLBlurredOverlayAnimationView.h"
#include "app/shell/overlay/VTRLBlurredOverlayClipyView.h"
#include "app/shell/overlay/VTRLBlurredOverlayInlay.h"

#include "app/kit/bindings/KitStrings.h"
#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/ImageAdditions.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/drawing/VTRLGaussianBlurFilter.h"
#include "app/kit/views/VTRLBarHostingScrollView.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QVariantAnimation>

namespace {

constexpr qreal kLabelGap = 20.0;       // between the lowest label and the inlay
constexpr qreal kCloseButtonGap = 8.0;  // between the inlay and the Done button
constexpr qreal kHeightLimit = 10000.0; // for measuring the labels
constexpr qreal kTopInsetWithTexts = 40.0;
constexpr qreal kTopInsetWithoutTexts = 80.0;

qreal topInsetFor(qreal titleHeight, qreal descriptionHeight)
{
    return titleHeight + descriptionHeight > 0 ? kTopInsetWithTexts : kTopInsetWithoutTexts;
}

// A label of that height under what lies above it (y-up, then flipped); none without height.
QRectF labelFrame(const QSizeF& size, qreal height, qreal above, qreal topInset)
{
    if (height <= 0)
        return {};
    const qreal inset = VTRLBlurredOverlayView::leftAndRightInset();
    // With y pointing up, a title 40 high in an overlay 600 high starts at 600 - 40 - 40 - 0 =
    // 520, which is 40 below the top once flipped. A description 20 high under it starts at 600 -
    // 20 - 40 - 40 = 500, so its top is at 80, right below the title.
    const QRectF upward(inset, size.height() - height - topInset - above, size.width() - 2 * inset, height);
    return KitGeometry::flipRect(upward, size.height());
}

VTRLTextField* makeLabel(const QString& text, qreal points, qreal white, KitStyle::LineBreakMode mode,
                         QWidget* parent)
{
    auto* label = new VTRLTextField(text, parent);
    // A provisional size; the constructor calls layoutSubviews, which sets the real frame, before
    // the overlay is shown.
    label->setGeometry(0, 0, 200, 150);
    VTRLTextCell* cell = label->cell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), points));
    cell->setTextColor(QColor::fromRgbF(white, white, white));
    cell->setDrawsBackground(false);
    cell->setLineBreakMode(mode);
    return label;
}

qreal labelHeight(const VTRLTextField* label, qreal width)
{
    if (!label)
        return 0.0;
    // The height bound is far larger than a label needs, so the width alone decides how the text
    // wraps and how high it gets. A missing label counts as 0 and so takes no room in the frames.
    return label->cell()->cellSizeForBounds(QRectF(0, 0, width, kHeightLimit)).height();
}

// Renders the view itself, then each visible child in stacking order, leaving out
// overlays: what the container shows without any overlay on it.
void renderWithoutOverlays(QWidget* view, QPainter& painter)
{
    // The children are left out of this call because the recursion below draws them; with
    // DrawChildren Qt would paint the overlays too.
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (QObject* object : view->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Skipping a child skips its whole subtree. isHidden asks about the child itself, whereas
        // isVisible would also be false for children of a container that is not on screen yet.
        if (!child || child->isWindow() || child->isHidden() || qobject_cast<VTRLBlurredOverlayView*>(child))
            continue;
        painter.save();
        // Positions are relative to the parent, so the translations add up on the way down;
        // restoring the painter keeps one child's offset from shifting its siblings.
        painter.translate(child->pos());
        renderWithoutOverlays(child, painter);
        painter.restore();
    }
}

} // namespace

void VTRLBlurredOverlayView::showView(QWidget* view, QWidget* container, const QRectF& sourceRect,
                                      const QString& title, const QString& description,
                                      CompletionBlock completionBlock)
{
    // Without a view or a container nothing is shown, and the completion block is dropped without
    // being called.
    if (!view || !container)
        return;
    // The container owns the overlay from here on.
    new VTRLBlurredOverlayView(view, container, sourceRect, title, description, std::move(completionBlock));
}

void VTRLBlurredOverlayView::showView(QWidget* view, QWidget* container, const QRectF& sourceRect,
                                      const QString& title, const QString& description)
{
    // An empty block means an overlay without a Done button, which closes on a press beside the
    // inlay.
    showView(view, container, sourceRect, title, description, CompletionBlock());
}

VTRLBlurredOverlayView::VTRLBlurredOverlayView(QWidget* view, QWidget* container, const QRectF& sourceRect,
                                               const QString& title, const QString& description,
                                               CompletionBlock completionBlock)
    : VTRLView(nullptr), m_container(container), m_contentView(view), m_sourceRect(sourceRect)
{
    // The labels are measured and the inlay is placed from this widget's own size, so it must
    // match the container's before either is done.
    resize(container->size());
    m_containerTexture = newTextureFromView(container, {}, Qt::white);
    m_blurredContainerTexture = newTextureFromView(container, blurFilters(), Qt::white);
    m_backgroundTexture = m_blurredContainerTexture;
    // Remembers the size the snapshot was made for; layoutSubviews compares against it and takes a
    // new one only when the size differs.
    m_backgroundSize = container->size();

    if (completionBlock) {
        m_block = std::move(completionBlock);
        auto cell =
            std::make_unique<VTRLLightButtonCell>(KitStrings::localizedString(QStringLiteral("_DONE_")));
        cell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), 24));
        m_closeButton = new VTRLButton(std::move(cell), this);
        m_closeButton->setGeometry(0, 0, 20, 20);
        // The button passes itself as the sender, so that closeOverlay can disable it.
        connect(m_closeButton, &VTRLButton::clicked, this, [this] { closeOverlay(m_closeButton); });
    }
    if (!title.isEmpty())
        m_titleLabel = makeLabel(title, 32, 0.25, KitStyle::LineBreakMode::TruncateTail, this);
    if (!description.isEmpty())
        m_descriptionLabel = makeLabel(description, 16, 0.5, KitStyle::LineBreakMode::WordWrap, this);

    // Made after the labels, because inlayFrame subtracts their heights. From here on the view is
    // a child of the inlay's clip view.
    m_inlay = new VTRLBlurredOverlayInlay(inlayFrame().toAlignedRect(), view, this);
    // As the newest child the inlay would lie on top; lowering it keeps the labels and the button
    // above it.
    m_inlay->lower();
    setParent(container);
    setGeometry(container->rect());
    raise();
    // The overlay learns of a new container size through this filter, see eventFilter.
    container->installEventFilter(this);
    layoutSubviews();
    show();

    // Has to follow layoutSubviews: the pictures take the labels and the button at their present
    // positions and the inlay at its present size.
    setupAnimationView();
    startAnimation(false);
}

VTRLBlurredOverlayView::~VTRLBlurredOverlayView()
{
    // A running animation ends with its children: it must not call back into a dying overlay.
    if (m_animation)
        m_animation->disconnect(this);
    // The shown view belongs to its maker: it leaves with the overlay, never dies with it.
    if (m_contentView && m_contentView->parentWidget() && m_inlay &&
        m_contentView->parentWidget() == m_inlay->clipView())
        m_contentView->setParent(nullptr);
}

qreal VTRLBlurredOverlayView::topInset() const
{
    return (m_titleLabel || m_descriptionLabel) ? kTopInsetWithTexts : kTopInsetWithoutTexts;
}

QRectF VTRLBlurredOverlayView::titleLabelFrameFor(const QSizeF& size, qreal titleHeight,
                                                  qreal descriptionHeight)
{
    return labelFrame(size, titleHeight, 0, topInsetFor(titleHeight, descriptionHeight));
}

QRectF VTRLBlurredOverlayView::descriptionLabelFrameFor(const QSizeF& size, qreal titleHeight,
                                                        qreal descriptionHeight)
{
    return labelFrame(size, descriptionHeight, titleHeight, topInsetFor(titleHeight, descriptionHeight));
}

QRectF VTRLBlurredOverlayView::inlayFrameFor(const QSizeF& size, qreal titleHeight, qreal descriptionHeight)
{
    const qreal top = topInsetFor(titleHeight, descriptionHeight);
    QRectF upward(leftAndRightInset(), bottomInset(), size.width() - 2 * leftAndRightInset(),
                  size.height() - top - bottomInset());
    const qreal labels = titleHeight + descriptionHeight;
    // With y pointing up, a smaller height lowers the top edge and leaves the bottom where it is.
    // Labels of 40 and 20 take away 40 + 20 + 20 = 80, so the inlay starts 40 + 80 = 120 below the
    // overlay's top.
    if (labels > 0)
        upward.setHeight(upward.height() - (labels + kLabelGap));
    return KitGeometry::flipRect(upward, size.height());
}

QRectF VTRLBlurredOverlayView::closeButtonFrameFor(const QSizeF& size, qreal titleHeight,
                                                   qreal descriptionHeight, const QSizeF& buttonSize)
{
    const QRectF inlay = inlayFrameFor(size, titleHeight, descriptionHeight);
    // The inlay's frame comes back flipped, so its bottom edge is turned into a distance from the
    // overlay's bottom again.
    const qreal inlayBottomUpward = size.height() - inlay.bottom();
    // Centres the button below the inlay. With the inlay's bottom 100 above the overlay's and a
    // button 30 high, y is 100 - 30 - 8 = 62 before rounding, which puts the button's top at 92, 8
    // under the inlay.
    const QRectF upward(KitGeometry::roundedUp(size.width() / 2 - buttonSize.width() / 2),
                        KitGeometry::roundedUp(inlayBottomUpward - buttonSize.height() - kCloseButtonGap),
                        buttonSize.width(), buttonSize.height());
    return KitGeometry::flipRect(upward, size.height());
}

qreal VTRLBlurredOverlayView::titleHeight() const
{
    return labelHeight(m_titleLabel, width() - 2 * leftAndRightInset());
}

qreal VTRLBlurredOverlayView::descriptionHeight() const
{
    // Measured anew on each call at the present width: in a narrower overlay the text can wrap
    // onto more lines, which makes this label higher and the inlay lower in height.
    return labelHeight(m_descriptionLabel, width() - 2 * leftAndRightInset());
}

QRectF VTRLBlurredOverlayView::titleLabelFrame() const
{
    return titleLabelFrameFor(size(), titleHeight(), descriptionHeight());
}

QRectF VTRLBlurredOverlayView::descriptionLabelFrame() const
{
    return descriptionLabelFrameFor(size(), titleHeight(), descriptionHeight());
}

QRectF VTRLBlurredOverlayView::inlayFrame() const
{
    return inlayFrameFor(size(), titleHeight(), descriptionHeight());
}

QRectF VTRLBlurredOverlayView::closeButtonFrame() const
{
    if (!m_closeButton)
        return {};
    return closeButtonFrameFor(size(), titleHeight(), descriptionHeight(), m_closeButton->cell()->cellSize());
}

void VTRLBlurredOverlayView::layoutSubviews()
{
    // Title, description and button exist only if the overlay was given a text or a block for
    // them, so each one is checked.
    if (m_titleLabel)
        m_titleLabel->setGeometry(titleLabelFrame().toAlignedRect());
    if (m_descriptionLabel)
        m_descriptionLabel->setGeometry(descriptionLabelFrame().toAlignedRect());
    if (m_closeButton)
        m_closeButton->setGeometry(closeButtonFrame().toAlignedRect());
    if (m_inlay)
        m_inlay->setFrame(inlayFrame().toAlignedRect());
    if (m_animationView)
        m_animationView->setGeometry(rect());
    // Between the animations the container shows blurred behind the live views: a
    // snapshot, made anew for every new size.
    if (m_inlay && !m_animating && m_container && size() != m_backgroundSize)
        renewBackgroundTexture();
}

VTRLBlurredOverlayView::Filters VTRLBlurredOverlayView::blurFilters()
{
    return {std::make_shared<VTRLGaussianBlurFilter>(blurRadius())};
}

// Draws the view without overlays into a new image and passes that through the filters in list
// order, each working on the result of the one before. A missing or empty view gives a null image,
// which callers have to expect.
QImage VTRLBlurredOverlayView::newTextureFromView(QWidget* view, const Filters& filters,
                                                  const QColor& backgroundColor,
                                                  const DrawingCallback& drawingCallback)
{
    if (!view || view->size().isEmpty())
        return {};
    const qreal ratio = view->devicePixelRatioF();
    // The image is made in device pixels: at a ratio of 2 a view of 300 by 200 gives 600 by 400.
    // With the ratio set on the image, the painter still works in the view's own units.
    QImage texture(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    texture.setDevicePixelRatio(ratio);
    // An invalid colour gives a transparent ground, so places the view does not paint stay
    // see-through.
    texture.fill(backgroundColor.isValid() ? backgroundColor : QColor(Qt::transparent));
    {
        // The inner block ends the painter before the filters read the image and replace it.
        QPainter painter(&texture);
        renderWithoutOverlays(view, painter);
        if (drawingCallback)
            drawingCallback(painter, QRectF(view->rect()));
    }
    for (const std::shared_ptr<const VTRLImageFilter>& filter : filters)
        texture = ImageAdditions::imageByApplyingFilter(texture, *filter);
    return texture;
}

void VTRLBlurredOverlayView::renderViewToTexture(QWidget* view, QImage& texture) const
{
    // A label or button that was not made arrives as null and simply leaves the picture as it is.
    if (!view || texture.isNull() || width() <= 0)
        return;
    // The texture may measure the overlay in pixels at any ratio: scale to it.
    const qreal scale = qreal(texture.width()) / texture.devicePixelRatio() / width();
    // For an overlay 600 wide, a texture of 1200 pixels at ratio 2 gives 1200 / 2 / 600 = 1, and
    // the same texture at ratio 1 gives 2.
    QPainter painter(&texture);
    painter.scale(scale, scale);
    // Drawing at the view's position puts it where it sits in the overlay. Without
    // DrawWindowBackground no ground is filled in behind it, so the blurred picture shows around
    // the text.
    view->render(&painter, view->pos(), QRegion(), QWidget::DrawChildren);
}

void VTRLBlurredOverlayView::makeContainerTextures()
{
    // m_backgroundTexture is left alone, since paintEvent does not draw it while the closing
    // animation runs.
    m_containerTexture = newTextureFromView(m_container, {}, Qt::white);
    m_blurredContainerTexture = newTextureFromView(m_container, blurFilters(), Qt::white);
}

void VTRLBlurredOverlayView::renewBackgroundTexture()
{
    m_backgroundTexture = newTextureFromView(m_container, blurFilters(), Qt::white);
    // Without noting the size, each later layout would take and blur another snapshot.
    m_backgroundSize = size();
    update();
}

void VTRLBlurredOverlayView::setupAnimationView()
{
    // QImage shares its pixels until one copy is painted on, so the texts drawn below go into this
    // copy and not into m_blurredContainerTexture. Being part of the blurred picture, they fade in
    // and out with it.
    QImage blur = m_blurredContainerTexture;
    renderViewToTexture(m_descriptionLabel, blur);
    renderViewToTexture(m_titleLabel, blur);
    renderViewToTexture(m_closeButton, blur);
    // Taken once at the inlay's full size; during the zoom this picture is scaled into the moving
    // rectangle, and the live view is not laid out again.
    const QImage inlay = newTextureFromView(m_inlay, {});
    destroyAnimationView();
    m_animationView = new VTRLBlurredOverlayAnimationView(m_containerTexture, blur, inlay, this);
    m_animationView->setGeometry(rect());
    // Has to lie above the live labels, button and inlay, which stay in place underneath.
    m_animationView->raise();
    m_animationView->show();
}

void VTRLBlurredOverlayView::destroyAnimationView()
{
    if (m_animation) {
        // Disconnected before stop, so that no signal sent while stopping can reach
        // animationDidStop.
        m_animation->disconnect(this);
        m_animation->stop();
        // Deleted later because animationDidStop comes here from the group's own finished signal.
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    // The animations hold this widget by plain pointer, so they must be stopped before it goes.
    if (m_animationView) {
        m_animationView->hide();
        m_animationView->deleteLater();
        m_animationView = nullptr;
    }
}

// Needs setupAnimationView to have run just before, as the animation view is used without a check.
// Opening runs from the source rectangle at opacity 0 to the inlay's frame at 1; closing swaps
// both ends.
void VTRLBlurredOverlayView::startAnimation(bool reverse)
{
    m_animating = true;
    m_reverseAnimation = reverse;
    const QRectF from = reverse ? inlayFrame() : m_sourceRect;
    const QRectF to = reverse ? m_sourceRect : inlayFrame();
    const qreal startOpacity = reverse ? 1.0 : 0.0;
    const qreal endOpacity = reverse ? 0.0 : 1.0;
    VTRLBlurredOverlayAnimationView* view = m_animationView;
    // The starting values are set by hand so that the first paint is right even if it comes before
    // the first animation step.
    view->setBlurOpacity(startOpacity);
    view->setInlayOpacity(startOpacity);
    view->setInlayRect(from);

    auto* group = new QParallelAnimationGroup(this);
    const auto add = [group](const QVariant& start, const QVariant& end, auto apply) {
        auto* animation = new QVariantAnimation(group);
        animation->setDuration(int(animationDuration() * 1000));
        // InQuad squares the elapsed share of the time: halfway through, progress is 0.25, so the
        // opacity is 0.25 when opening and 0.75 when closing, and a left edge going from 100 to 20
        // stands at 80.
        animation->setEasingCurve(QEasingCurve::InQuad);
        animation->setStartValue(start);
        animation->setEndValue(end);
        // With the group as context, the connection ends when the group is destroyed.
        QObject::connect(animation, &QVariantAnimation::valueChanged, group, apply);
        group->addAnimation(animation);
    };
    add(startOpacity, endOpacity, [view](const QVariant& value) { view->setBlurOpacity(value.toReal()); });
    add(startOpacity, endOpacity, [view](const QVariant& value) { view->setInlayOpacity(value.toReal()); });
    add(from, to, [view](const QVariant& value) { view->setInlayRect(value.toRectF()); });
    m_animation = group;
    // All three end together; the group's end is the inlay's opacity animation's end.
    connect(group, &QParallelAnimationGroup::finished, this, &VTRLBlurredOverlayView::animationDidStop);
    group->start();
}

void VTRLBlurredOverlayView::animationDidStop()
{
    // Cleared first, because paintEvent draws the blurred background only while this is false.
    m_animating = false;
    // Only the opening removes the animation view here. After closing it stays above the live
    // views until finishClosing hides the overlay, so they do not reappear for a moment.
    if (!m_reverseAnimation) {
        destroyAnimationView();
        // The container may have changed size during the opening.
        if (m_container && size() != m_backgroundSize)
            renewBackgroundTexture();
        update();
        return;
    }
    // Leaving from within the animation's own signal would delete it under its feet.
    QMetaObject::invokeMethod(this, &VTRLBlurredOverlayView::finishClosing, Qt::QueuedConnection);
}

void VTRLBlurredOverlayView::finishClosing()
{
    if (m_closed)
        return;
    // Set before the block runs, so that a close requested from inside it does nothing.
    m_closed = true;
    if (m_block) {
        // Moved into a local variable so that the block and what it captured outlive the call even
        // if the overlay is destroyed during it.
        const CompletionBlock block = std::move(m_block);
        m_block = nullptr;
        // The block may take the container, and the overlay with it, away.
        const QPointer<VTRLBlurredOverlayView> self(this);
        // Runs while the overlay is still up and the shown view is normally still inside the clip
        // view.
        block();
        if (!self)
            return;
    }
    if (m_container)
        m_container->removeEventFilter(this);
    // The block may have given the view another parent; it is released only if it is still in the
    // clip view. Afterwards it has no parent, so deleting it is up to whoever made it.
    if (m_contentView && m_inlay && m_contentView->parentWidget() == m_inlay->clipView())
        m_contentView->setParent(nullptr);
    hide();
    // Takes the overlay out of the container's children at once, while the deletion itself waits
    // for the event loop.
    setParent(nullptr);
    deleteLater();
}

void VTRLBlurredOverlayView::closeOverlay(QWidget* sender)
{
    // A request during an animation is ignored, not kept for later.
    if (m_animating || m_closed)
        return;
    // Comes before the pictures are taken, so the button fades out as it looks when disabled. A
    // press beside the inlay has no sender.
    if (sender)
        sender->setEnabled(false);
    // The pictures show the container's present content, without the overlay.
    makeContainerTextures();
    setupAnimationView();
    startAnimation(true);
}

void VTRLBlurredOverlayView::paintEvent(QPaintEvent*)
{
    // While animating, the animation view covers the whole overlay and paints the background
    // itself. The texture is null if the container was empty when it was taken.
    if (m_animating || m_backgroundTexture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QRectF(rect()), m_backgroundTexture);
}

void VTRLBlurredOverlayView::mousePressEvent(QMouseEvent* event)
{
    // Presses never reach the container under the overlay.
    event->accept();
    // The frame is worked out anew, so the test fits the present size. A press inside it is
    // swallowed without closing.
    if (!m_animating && !inlayFrame().contains(event->position()))
        closeOverlay(nullptr);
}

void VTRLBlurredOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    // An ignored mouse event would go on to the parent widget, which is the container.
    event->accept();
}

void VTRLBlurredOverlayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

bool VTRLBlurredOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the container's size while it changes; the event is not swallowed here, so the
    // container can still handle its own resize.
    if (watched == m_container && event->type() == QEvent::Resize)
        setGeometry(m_container->rect());
    return VTRLView::eventFilter(watched, event);
}

QList<VTRLBarHostingScrollView*> VTRLBlurredOverlayView::searchBarHostingScrollViews(QWidget* view)
{
    QList<VTRLBarHostingScrollView*> views;
    if (!view)
        return views;
    if (auto* own = qobject_cast<VTRLBarHostingScrollView*>(view))
        views.append(own);
    // findChildren searches at any depth but leaves out the view itself, which is why that is
    // added above, ahead of its descendants.
    views.append(view->findChildren<VTRLBarHostingScrollView*>());
    return views;
}
