#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>

class VTRLTextField;

// The document of the maintenance scripts pane's scroll area: the pane's title and
// description above a content container. It is as wide as the visible area and as tall as
// its content needs (20 above the title, 20 below the content), never shorter than the
// visible area; a description that needs more lines grows its label downward and moves the
// content down with it.
//
// The frames are kept y up, as the layout rules are written, and turned into Qt's
// coordinates once when applied. When the container changes size, the three subviews keep
// their distances to the top edge and grow in width with it. Main thread only.
class VTRLMaintenanceScriptsPaneContainer : public VTRLView
{
    Q_OBJECT

public:
    // The space kept above the title and below the content.
    static constexpr qreal kMargin = 20.0;
    // The height the description is measured in.
    static constexpr qreal kUnlimitedHeight = 10000.0;

    // The subviews' frames, y up, in the container's bounds.
    struct Frames
    {
        QRectF title;
        QRectF description;
        QRectF content;
        bool operator==(const Frames&) const = default;
    };

    // The height the content needs: the title's top edge + 20 − (the content's y − 20).
    static qreal neededHeight(const Frames& frames);
    // The container's size for a superview of that size: its width, and the larger of its
    // height and the needed height.
    static QSizeF sizeInSuperview(const QSizeF& superviewSize, const Frames& frames);
    // The description grown (or shrunk) to `descriptionHeight` by d, its top edge kept; the
    // content lowered by d.
    static Frames laidOut(const Frames& frames, qreal descriptionHeight);
    // The frames after the container went from one size to the other: every subview keeps
    // its distance to the top edge and to both side edges.
    static Frames resized(const Frames& frames, const QSizeF& from, const QSizeF& to);

    explicit VTRLMaintenanceScriptsPaneContainer(QWidget* parent = nullptr);
    ~VTRLMaintenanceScriptsPaneContainer() override;

    // The outlets and their frames in a container of `size`, as the builder places them;
    // the subviews become the container's children.
    void setSubviews(VTRLTextField* titleLabel, VTRLTextField* descriptionLabel, QWidget* contentContainer,
                     const QSizeF& size, const Frames& frames);

    VTRLTextField* paneTitleLabel() const { return m_titleLabel; }
    VTRLTextField* paneDescriptionLabel() const { return m_descriptionLabel; }
    QWidget* paneContentContainer() const { return m_contentContainer; }
    // The frames as last laid out, y up.
    Frames frames() const { return m_frames; }

    // Takes the requested origin (in the superview's coordinates) and the size that
    // sizeInSuperview() answers for the superview (the scroll area's viewport).
    void setFrame(const QRect& requested);
    // Fits the description's height to its text at its width and places the subviews.
    void layoutSubviews() override;

private:
    QPointer<VTRLTextField> m_titleLabel;
    QPointer<VTRLTextField> m_descriptionLabel;
    QPointer<QWidget> m_contentContainer;
    Frames m_frames;
    // The size the frames are for.
    QSizeF m_size;
};
