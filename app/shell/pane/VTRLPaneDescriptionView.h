#pragma once

#include "app/kit/views/VTRLView.h"

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>

class VTRLPaneDescription;
class VTRLTextField;

// The frame at the top of a pane: its title and one-line description over a hairline,
// and the pane's content view below. Each text shows only when it is not empty. The
// view refers to the description it shows without keeping it alive.
class VTRLPaneDescriptionView : public VTRLView
{
    Q_OBJECT

public:
    static constexpr qreal kMargin = 20.0;
    static constexpr qreal kLabelGap = 8.0;
    static constexpr qreal kContentGap = 21.0;
    static constexpr double kTitlePoints = 32.0;
    static constexpr double kDescriptionPoints = 16.0;

    // Where the texts, the content view and the hairline go, in the view's (Qt)
    // coordinates. A label's height is given only when it shows.
    struct Layout
    {
        std::optional<QRectF> title;
        std::optional<QRectF> description;
        QRectF content;
        // The y of the line's centre; none when no text shows.
        std::optional<qreal> hairlineY;
    };
    // The heights are those of the labels measured at the bounds' width less 40; the
    // content's frame is the one it has now (its left, bottom and width stay).
    static Layout layout(const QSizeF& bounds, const QRectF& content, bool showsTitle, bool showsDescription,
                         qreal titleHeight, qreal descriptionHeight);

    explicit VTRLPaneDescriptionView(QWidget* parent = nullptr);
    ~VTRLPaneDescriptionView() override;

    std::shared_ptr<VTRLPaneDescription> paneDescription() const { return m_paneDescription.lock(); }
    // Shows the description's title and text; each label is added when its text is not
    // empty and removed when it is; then lays out. Null shows neither.
    void setPaneDescription(const std::shared_ptr<VTRLPaneDescription>& description);

    // The pane's content view (not owned: it is a child like any other).
    QWidget* view() const { return m_view; }
    void setView(QWidget* view);

    VTRLTextField* titleLabel() const { return m_titleLabel.get(); }
    VTRLTextField* descriptionLabel() const { return m_descriptionLabel.get(); }

    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showText(VTRLTextField* label, const QString& text);
    bool shows(const VTRLTextField* label) const;

    std::weak_ptr<VTRLPaneDescription> m_paneDescription;
    // Kept while they are away from the view.
    std::unique_ptr<VTRLTextField> m_titleLabel;
    std::unique_ptr<VTRLTextField> m_descriptionLabel;
    QPointer<QWidget> m_view;
    std::optional<qreal> m_hairlineY;
    // The size the content's frame was last placed in.
    QSize m_laidOutSize;
};
