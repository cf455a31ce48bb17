/*
 * Builds a pane's start screen from two labels, a picture and a button, and places them again at
 * each layoutSubviews(). That method measures the labels at the current width, passes the heights
 * and the button's size to the static layout(), which only calculates, and applies the resulting
 * frames. The picture takes the height the other three leave, so it is the part that shrinks or
 * disappears in a small view.
 */
#include "app/shell/pane/VTRLPaneWelcomeView.h"

#include "app/kit/cells/VTRLLightButtonCell.h"
#include "app/kit/drawing/KitGeometry.h"
#include "app/kit/drawing/KitStyle.h"
#include "app/kit/views/VTRLButton.h"
#include "app/kit/views/VTRLTextField.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Height offered when measuring a label, large enough that wrapped text reports the height it
// needs.
constexpr qreal kUnlimitedHeight = 10000.0;
constexpr int kInitialSide = 200;

VTRLTextField* makeLabel(const QString& text, double points, const QColor& color,
                         KitStyle::LineBreakMode mode, QWidget* parent)
{
    auto* label = new VTRLTextField(text, parent);
    VTRLTextCell* cell = label->cell();
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Light"), points));
    cell->setTextColor(color);
    cell->setLineBreakMode(mode);
    cell->setAlignment(Qt::AlignHCenter);
    cell->setDrawsBackground(false);
    return label;
}

} // namespace

// With bounds 600 × 500, a title 50 high, a description 40 high and a button 160 × 44, counted
// from the bottom: the title starts at 430, the description at 382, the button at 60 and the image
// at 124, which leaves the image 382 - 8 - 124 = 250 high. Nothing is clamped here: in bounds 200
// high the same sizes give the image a height of -50, which layoutSubviews() handles.
VTRLPaneWelcomeView::Layout VTRLPaneWelcomeView::layout(const QSizeF& bounds, qreal titleHeight,
                                                        qreal descriptionHeight, const QSizeF& buttonSize)
{
    using KitGeometry::flipRect;
    // Laid out y up from the bottom edge, then turned into Qt's coordinates once.
    const QRectF inset = QRectF(QPointF(0, 0), bounds).adjusted(kInset, kInset, -kInset, -kInset);
    const QRectF title(inset.x(), inset.y() + inset.height() - titleHeight, inset.width(), titleHeight);
    const QRectF description(inset.x(), title.y() - kLabelGap - descriptionHeight, inset.width(),
                             descriptionHeight);
    // Rounding keeps x whole, so that toAlignedRect() does not widen a button of whole width by a
    // pixel: a width of 161 in the example would otherwise start at 219.5.
    const QRectF button(std::round(inset.x() + inset.width() / 2 - buttonSize.width() / 2), kButtonBottom,
                        buttonSize.width(), buttonSize.height());
    const qreal imageBottom = buttonSize.height() + kButtonBottom + kImageGap;
    const QRectF image(inset.x(), imageBottom, inset.width(), description.y() - kLabelGap - imageBottom);
    const qreal height = bounds.height();
    return Layout{flipRect(title, height), flipRect(description, height), flipRect(image, height),
                  flipRect(button, height)};
}

VTRLPaneWelcomeView::VTRLPaneWelcomeView(const QString& title, const QString& description,
                                         const QImage& image, const QString& buttonTitle, QWidget* parent)
    : VTRLView(parent), m_titleLabel(makeLabel(title, kTitlePoints, KitStyle::textGreyColor(),
                                               KitStyle::LineBreakMode::TruncateTail, this)),
      m_descriptionLabel(makeLabel(description, kDescriptionPoints, KitStyle::secondaryGreyColor(),
                                   KitStyle::LineBreakMode::WordWrap, this)),
      m_imageView(new QLabel(this)), m_button(nullptr), m_image(image)
{
    m_imageView->setAcceptDrops(false);
    m_imageView->setAlignment(Qt::AlignCenter);
    auto cell = std::make_unique<VTRLLightButtonCell>(buttonTitle);
    cell->setFont(KitStyle::font(QStringLiteral("Helvetica Bold"), kButtonPoints));
    // The button takes over the cell, so the font is set before this line. The button must exist
    // before layoutSubviews() runs below, which asks its cell for the size.
    m_button = new VTRLButton(std::move(cell), this);
    resize(kInitialSide, kInitialSide);
    layoutSubviews();
}

VTRLPaneWelcomeView::~VTRLPaneWelcomeView() = default;

void VTRLPaneWelcomeView::layoutSubviews()
{
    // The same width as the inset frames in layout(), so that the description is measured with the
    // line breaks it will be drawn with.
    const qreal width = size().width() - 2 * kInset;
    const auto heightOf = [width](const VTRLTextField* label) {
        return label->cell()->cellSizeForBounds(QRectF(0, 0, width, kUnlimitedHeight)).height();
    };
    const Layout placed =
        layout(size(), heightOf(m_titleLabel), heightOf(m_descriptionLabel), m_button->cell()->cellSize());
    m_titleLabel->setGeometry(placed.title.toAlignedRect());
    m_descriptionLabel->setGeometry(placed.description.toAlignedRect());
    m_button->setGeometry(placed.button.toAlignedRect());
    const QRect imageFrame = placed.image.toAlignedRect();
    m_imageView->setGeometry(imageFrame);
    // The picture scaled down to fit, never up, as a picture in a frame would be.
    if (m_image.isNull() || imageFrame.width() <= 0 || imageFrame.height() <= 0) {
        m_imageView->clear();
    } else {
        // Scaling starts from the untouched m_image each time, so a view made small and then large
        // again loses no detail. An 800 × 400 picture in a 560 × 250 frame becomes 500 × 250.
        QImage shown = m_image;
        if (shown.width() > imageFrame.width() || shown.height() > imageFrame.height())
            shown = shown.scaled(imageFrame.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_imageView->setPixmap(QPixmap::fromImage(shown));
    }
}
