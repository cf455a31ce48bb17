#pragma once

#include "app/kit/views/VTRLView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QParallelAnimationGroup;
class QVariantAnimation;
class VTRLBarHostingScrollView;
class VTRLBlurredOverlayAnimationView;
class VTRLBlurredOverlayInlay;
class VTRLButton;
class VTRLImageFilter;
class VTRLTextField;

// Shows one view (typically another pane's) in a rounded inlay over a container whose own
// content appears blurred behind it, with an optional title and description above the
// inlay and, when the caller wants to hear of the end, a Done button below it. It opens by
// zooming the inlay out of a source rectangle (the button that was clicked) while the blur
// fades in, and closes with the reverse movement.
//
// The animations never move live widgets: before each one the overlay renders the
// container (sharp and blurred) and the inlay into images, which a covering animation view
// paints. Between the animations the live views show, over a blurred snapshot of the
// container that is made anew whenever the container's size changes (content that changes
// under the overlay without a resize shows at the next resize, or when the overlay closes).
//
// The overlay is the container's topmost child and follows its size; the container owns
// it until it removes itself after closing. The shown view stays its maker's: the overlay
// takes it out of the inlay before the overlay goes (parentless and hidden) and never
// deletes it. Main thread only.
class VTRLBlurredOverlayView : public VTRLView
{
    Q_OBJECT

public:
    using CompletionBlock = std::function<void()>;
    using DrawingCallback = std::function<void(QPainter&, const QRectF&)>;
    using Filters = std::vector<std::shared_ptr<const VTRLImageFilter>>;

    // Covers the container with an overlay showing the view. sourceRect is in the
    // container's coordinates (map a button's frame with QWidget::mapTo(container, ...));
    // the inlay zooms from it and back to it. Empty title or description: no such label.
    // The block, when given, runs once after the closing animation, just before the
    // overlay leaves the container; only then is there a Done button. Without a block, a
    // click beside the inlay closes the overlay.
    static void showView(QWidget* view, QWidget* container, const QRectF& sourceRect, const QString& title,
                         const QString& description, CompletionBlock completionBlock);
    static void showView(QWidget* view, QWidget* container, const QRectF& sourceRect, const QString& title,
                         const QString& description);

    ~VTRLBlurredOverlayView() override;

    // Fixed values.
    static constexpr qreal blurRadius() { return 15.0; }
    static constexpr qreal leftAndRightInset() { return 40.0; }
    static constexpr qreal bottomInset() { return 80.0; }
    // 40 with a title or a description, 80 with neither.
    qreal topInset() const;
    static constexpr double animationDuration() { return 0.4; }

    // The layout as pure functions of the overlay's size (w × h), the title's and the
    // description's heights (0 without them) and the Done button's natural size, in Qt
    // (top-down) coordinates. Computed y-up as the layout is defined, then flipped.
    static QRectF titleLabelFrameFor(const QSizeF& size, qreal titleHeight, qreal descriptionHeight);
    static QRectF descriptionLabelFrameFor(const QSizeF& size, qreal titleHeight, qreal descriptionHeight);
    static QRectF inlayFrameFor(const QSizeF& size, qreal titleHeight, qreal descriptionHeight);
    static QRectF closeButtonFrameFor(const QSizeF& size, qreal titleHeight, qreal descriptionHeight,
                                      const QSizeF& buttonSize);

    // The same for this overlay.
    QRectF titleLabelFrame() const;
    QRectF descriptionLabelFrame() const;
    QRectF inlayFrame() const;
    QRectF closeButtonFrame() const;

    // Starts closing: nothing while an animation runs; the sender (the Done button, or
    // null for a click beside the inlay) is disabled at once. (A QWidget has close().)
    void closeOverlay(QWidget* sender);

    // The one Gaussian blur of blurRadius().
    static Filters blurFilters();
    // The view's bounds rendered at its device pixel ratio onto the colour (transparent
    // when invalid), then the callback given the painter and the bounds, then each filter
    // in order. Overlays among the view's children are left out, so an overlay never shows
    // in its own pictures.
    static QImage newTextureFromView(QWidget* view, const Filters& filters,
                                     const QColor& backgroundColor = {},
                                     const DrawingCallback& drawingCallback = {});
    // Draws the view (a child of the overlay) onto the texture where it shows on screen.
    void renderViewToTexture(QWidget* view, QImage& texture) const;

    // Every bar-hosting scroll view in the view's tree, the view itself included.
    static QList<VTRLBarHostingScrollView*> searchBarHostingScrollViews(QWidget* view);

    bool isAnimating() const { return m_animating; }
    bool isReverseAnimation() const { return m_reverseAnimation; }
    QRectF sourceRect() const { return m_sourceRect; }
    QWidget* contentView() const { return m_contentView; }
    VTRLBlurredOverlayInlay* inlay() const { return m_inlay; }
    VTRLButton* closeButton() const { return m_closeButton; }
    VTRLTextField* titleLabel() const { return m_titleLabel; }
    VTRLTextField* descriptionLabel() const { return m_descriptionLabel; }
    // The view that covers the overlay while an animation runs; null otherwise.
    VTRLBlurredOverlayAnimationView* animationView() const { return m_animationView; }
    // The running animation (for pictures of a frame in the middle); null otherwise.
    QParallelAnimationGroup* runningAnimation() const { return m_animation; }
    // What shows behind the live views between the animations: the container, blurred.
    QImage backgroundTexture() const { return m_backgroundTexture; }

    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VTRLBlurredOverlayView(QWidget* view, QWidget* container, const QRectF& sourceRect, const QString& title,
                           const QString& description, CompletionBlock completionBlock);

    qreal titleHeight() const;
    qreal descriptionHeight() const;
    // containerTexture and the blurred one, of the container as it is now.
    void makeContainerTextures();
    void renewBackgroundTexture();
    void setupAnimationView();
    void destroyAnimationView();
    void startAnimation(bool reverse);
    void animationDidStop();
    void finishClosing();

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_contentView;
    QRectF m_sourceRect;
    VTRLBlurredOverlayInlay* m_inlay = nullptr;
    VTRLButton* m_closeButton = nullptr;
    CompletionBlock m_block;
    VTRLTextField* m_titleLabel = nullptr;
    VTRLTextField* m_descriptionLabel = nullptr;
    QImage m_containerTexture;
    QImage m_blurredContainerTexture;
    QImage m_backgroundTexture;
    bool m_reverseAnimation = false;
    bool m_animating = false;
    bool m_closed = false;
    VTRLBlurredOverlayAnimationView* m_animationView = nullptr;
    QParallelAnimationGroup* m_animation = nullptr;
    QSize m_backgroundSize;
};
