#pragma once

#include "app/kit/views/VTRLView.h"
#include "app/shell/model/VTRLPaneDescription.h"

#include <QList>
#include <QRect>

class VTRLPaneSelectionButton;
class VTRLPaneSelectionViewDelegate;

// The pane-selection bar: one button per top-level pane in a centred row, and a faint line
// along its bottom edge. Its children are exactly its buttons, in the order of the
// descriptions. A press on its empty area moves the window.
class VTRLPaneSelectionView : public VTRLView
{
    Q_OBJECT

public:
    // The bar's height in the window.
    static constexpr int kBarHeight = 70;
    // How far the window's title bar reaches into the bar: nothing, the window manager
    // draws it outside the client area.
    static constexpr qreal kTitleBarInset = 0.0;

    explicit VTRLPaneSelectionView(QWidget* parent = nullptr);
    ~VTRLPaneSelectionView() override;

    VTRLPaneSelectionViewDelegate* delegate() const { return m_delegate; }
    // Not owned; the delegate outlives the view.
    void setDelegate(VTRLPaneSelectionViewDelegate* delegate) { m_delegate = delegate; }

    QList<VTRLPaneDescriptionPtr> paneDescriptions() const { return m_paneDescriptions; }
    // Keeps the list and makes the buttons anew (updateButtons()).
    void setPaneDescriptions(const QList<VTRLPaneDescriptionPtr>& descriptions);

    VTRLPaneDescriptionPtr selection() const { return m_selection; }
    // Keeps the selection and turns on exactly the buttons whose description it equals (the
    // selection asked); the delegate is not asked.
    void setSelection(const VTRLPaneDescriptionPtr& selection);

    // Makes one button per description, lays them out and turns the first one on (so the
    // first pane shows as selected while the selection is still none).
    void updateButtons();
    QList<VTRLPaneSelectionButton*> buttons() const;

    // A click on a button, sent by the button before it toggles its own state.
    void open(VTRLPaneSelectionButton* button);

    void layoutSubviews() override;

    // The frames of n buttons in a bar of that size (Qt coordinates): a centred row, 8
    // points below the title-bar inset and 8 above the bottom edge.
    static QList<QRect> buttonFrames(int count, const QSize& barSize, qreal titleBarInset = kTitleBarInset);
    // The colour of the line along the bar's bottom edge, on its last pixel row.
    static QColor bottomLineColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    VTRLPaneSelectionViewDelegate* m_delegate = nullptr;
    QList<VTRLPaneDescriptionPtr> m_paneDescriptions;
    VTRLPaneDescriptionPtr m_selection;
};
