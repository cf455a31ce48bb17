#pragma once

#include "app/kit/views/VTRLPlaceholderView.h"

#include <memory>

class VTRLButton;

// What the universal binaries pane shows instead of everything while the architecture
// remover is not available: a warning picture, a text saying so and, under it, the Install
// button (a light button at its natural size, centred, its bottom edge 20 above the view's).
class VTRLLipoPalceholderView : public VTRLPlaceholderView
{
    Q_OBJECT

public:
    static constexpr qreal kButtonBottom = 20.0;
    static constexpr double kButtonPoints = 24.0;

    // The button's frame in bounds of that size, in the view's coordinates.
    static QRectF buttonFrame(const QSizeF& bounds, const QSizeF& buttonSize);

    explicit VTRLLipoPalceholderView(QWidget* parent = nullptr);
    ~VTRLLipoPalceholderView() override;

    // "Warning.svg".
    std::shared_ptr<SVGData> image() const override;
    // "_UNIVERSAL_BINARIES_PANE_LIPO_MESSAGE_".
    QString info() const override;
    void layoutSubviews() override;

    // Untitled at creation.
    VTRLButton* button() const { return m_button; }

private:
    VTRLButton* m_button = nullptr;
    std::shared_ptr<SVGData> m_image;
};
