#pragma once

#include "app/kit/views/VTRLPlaceholderView.h"

#include <QRectF>
#include <QSizeF>

#include <memory>
#include <mutex>

class VTRLButton;
class VTRLPaneDescription;

// What a pane shows where its list has nothing: the pane's icon and a text (its own info
// string, else the description's text) and, while showButton is set, a large light button
// centred near the bottom, whose title, target and action the pane gives.
class VTRLPanePlaceholderView : public VTRLPlaceholderView
{
    Q_OBJECT

public:
    static constexpr qreal kButtonBottom = 20.0;
    static constexpr double kButtonPoints = 24.0;

    // Where the button goes in bounds of that size, in the view's (Qt) coordinates.
    static QRectF buttonFrame(const QSizeF& bounds, const QSizeF& buttonSize);

    VTRLPanePlaceholderView(const QRect& frame, const std::shared_ptr<VTRLPaneDescription>& description,
                            QWidget* parent = nullptr);
    ~VTRLPanePlaceholderView() override;

    std::shared_ptr<VTRLPaneDescription> paneDescription() const { return m_paneDescription; }

    // The description's icon, made once.
    std::shared_ptr<SVGData> image() const override;
    // The info string when set, else the description's text.
    QString info() const override;

    // Lays out as the base does, then adds and places the button or takes it away.
    void layoutSubviews() override;

    bool showButton() const { return m_showButton; }
    // Takes effect at the next layout.
    void setShowButton(bool show) { m_showButton = show; }

    VTRLButton* button() const { return m_button.get(); }

    // Read and written from any thread.
    QString infoString() const;
    void setInfoString(const QString& info);

private:
    std::shared_ptr<VTRLPaneDescription> m_paneDescription;
    std::shared_ptr<SVGData> m_image;
    bool m_showButton = false;
    // Kept while it is away from the view.
    std::unique_ptr<VTRLButton> m_button;
    mutable std::mutex m_infoMutex;
    QString m_infoString;
};
