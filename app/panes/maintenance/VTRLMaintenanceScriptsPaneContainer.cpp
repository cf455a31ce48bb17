/*
 * Lays out a title, a description and a content area in a document that grows with its text. The
 * static functions only do arithmetic on y-up frames; setFrame() settles the width and then the
 * height, and layoutSubviews() fits and places the views. m_frames and m_size belong together:
 * whoever changes one must bring the other along, or the next layout shifts the frames wrongly.
 */
#include "app/panes/maintenance/VTRLMaintenanceScriptsPaneContainer.h"

#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/views/VTRLTextField.h"

#include <algorithm>

qreal VTRLMaintenanceScriptsPaneContainer::neededHeight(const Frames& frames)
{
    // With the title at y 232, 48 high, and the content at y 20, this is 232 + 48 + 20 - 0 = 300.
    // With the content pushed down to y -4 it is 300 + 24 = 324.
    return frames.title.y() + frames.title.height() + kMargin - (frames.content.y() - kMargin);
}

QSizeF VTRLMaintenanceScriptsPaneContainer::sizeInSuperview(const QSizeF& superviewSize, const Frames& frames)
{
    return {superviewSize.width(), std::max(superviewSize.height(), neededHeight(frames))};
}

VTRLMaintenanceScriptsPaneContainer::Frames
VTRLMaintenanceScriptsPaneContainer::laidOut(const Frames& frames, qreal descriptionHeight)
{
    // Going from 24 to 48 high gives d = 24: a description at y 200 moves to y 176, its top edge
    // stays at 224, and content at y 20 drops to -4. That negative y is what makes neededHeight()
    // grow.
    const qreal d = descriptionHeight - frames.description.height();
    Frames result = frames;
    result.description = QRectF(frames.description.x(), frames.description.y() - d,
                                frames.description.width(), frames.description.height() + d);
    result.content.translate(0, -d);
    return result;
}

VTRLMaintenanceScriptsPaneContainer::Frames
VTRLMaintenanceScriptsPaneContainer::resized(const Frames& frames, const QSizeF& from, const QSizeF& to)
{
    const qreal dw = to.width() - from.width();
    // The origin is at the bottom, so a taller container has to lift each frame by the whole
    // difference to keep its distance to the top.
    const qreal dh = to.height() - from.height();
    const auto move = [dw, dh](const QRectF& frame) {
        return QRectF(frame.x(), frame.y() + dh, frame.width() + dw, frame.height());
    };
    return {move(frames.title), move(frames.description), move(frames.content)};
}

VTRLMaintenanceScriptsPaneContainer::VTRLMaintenanceScriptsPaneContainer(QWidget* parent) : VTRLView(parent)
{}

VTRLMaintenanceScriptsPaneContainer::~VTRLMaintenanceScriptsPaneContainer() = default;

void VTRLMaintenanceScriptsPaneContainer::setSubviews(VTRLTextField* titleLabel,
                                                      VTRLTextField* descriptionLabel,
                                                      QWidget* contentContainer, const QSizeF& size,
                                                      const Frames& frames)
{
    m_titleLabel = titleLabel;
    m_descriptionLabel = descriptionLabel;
    m_contentContainer = contentContainer;
    for (QWidget* view :
         {static_cast<QWidget*>(titleLabel), static_cast<QWidget*>(descriptionLabel), contentContainer})
        view->setParent(this);
    // Both are set before resize(), so a layout finds frames that match the size and does not
    // shift them.
    m_frames = frames;
    m_size = size;
    resize(size.toSize());
    layoutSubviews();
}

void VTRLMaintenanceScriptsPaneContainer::setFrame(const QRect& requested)
{
    const QWidget* superview = parentWidget();
    const QSizeF superviewSize = superview ? QSizeF(superview->size()) : QSizeF(requested.size());
    // The width first: the description is measured at the width it will have.
    const int width = qRound(superviewSize.width());
    if (width != this->width())
        VTRLView::setFrame(QRect(requested.topLeft(), QSize(width, height())));
    // Uses m_frames as fitted to the final width; computed earlier, the height would be the one
    // for the old line breaks.
    const QSizeF size = sizeInSuperview(superviewSize, m_frames);
    VTRLView::setFrame(QRect(requested.topLeft(), QSize(qRound(size.width()), qRound(size.height()))));
}

void VTRLMaintenanceScriptsPaneContainer::layoutSubviews()
{
    if (!m_titleLabel || !m_descriptionLabel || !m_contentContainer)
        return;
    const QSizeF size(this->size());
    // Must come before the measuring, which needs the new width. Storing the size keeps the next
    // layout from applying the same shift again.
    if (size != m_size) {
        m_frames = resized(m_frames, m_size, size);
        m_size = size;
    }
    const qreal needed = m_descriptionLabel->cell()
                             ->cellSizeForBounds(QRectF(0, 0, m_frames.description.width(), kUnlimitedHeight))
                             .height();
    // Once the description fits, d is 0, so repeated layouts move nothing.
    m_frames = laidOut(m_frames, needed);
    const auto place = [height = size.height()](QWidget* view, const QRectF& frame) {
        view->setGeometry(KitGeometry::flipRect(frame, height).toRect());
    };
    place(m_titleLabel, m_frames.title);
    place(m_descriptionLabel, m_frames.description);
    place(m_contentContainer, m_frames.content);
}
