#pragma once

#include "app/kit/views/VTRLView.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QLabel;
class VTRLButton;
class VTRLTextField;

// A pane's start screen: a large title, a description under it, a picture and one large
// light button near the bottom. The pane gives the button its target and action.
class VTRLPaneWelcomeView : public VTRLView
{
    Q_OBJECT

public:
    static constexpr qreal kInset = 20.0;
    static constexpr qreal kLabelGap = 8.0;
    static constexpr qreal kButtonBottom = 60.0;
    static constexpr qreal kImageGap = 20.0;
    static constexpr double kTitlePoints = 42.0;
    static constexpr double kDescriptionPoints = 16.0;
    static constexpr double kButtonPoints = 24.0;

    // Where the four go in bounds of that size, in the view's (Qt) coordinates.
    struct Layout
    {
        QRectF title;
        QRectF description;
        QRectF image;
        QRectF button;
    };
    // The heights are the labels' at the inset bounds' width; the button's size is its
    // cell's.
    static Layout layout(const QSizeF& bounds, qreal titleHeight, qreal descriptionHeight,
                         const QSizeF& buttonSize);

    // Starts 200 × 200; the image may be null.
    VTRLPaneWelcomeView(const QString& title, const QString& description, const QImage& image,
                        const QString& buttonTitle, QWidget* parent = nullptr);
    ~VTRLPaneWelcomeView() override;

    // The button; the caller connects its clicked() signal.
    VTRLButton* button() const { return m_button; }
    VTRLTextField* titleLabel() const { return m_titleLabel; }
    VTRLTextField* descriptionLabel() const { return m_descriptionLabel; }
    QLabel* imageView() const { return m_imageView; }

    void layoutSubviews() override;

private:
    // Children of the view, deleted with it.
    VTRLTextField* m_titleLabel;
    VTRLTextField* m_descriptionLabel;
    QLabel* m_imageView;
    VTRLButton* m_button;
    QImage m_image;
};
