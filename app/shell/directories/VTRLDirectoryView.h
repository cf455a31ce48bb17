#pragma once

#include "app/kit/views/VTRLView.h"

#include <QRectF>
#include <QVariantMap>

class QLabel;
class VTRLButton;
class VTRLTextField;

// One tile of the directory selection's default tab: a check box, the folder's icon and
// its name. Its info is a directory info of VTRLDirectoriesView ("url", "icon",
// "filename"). The tile is selected while its check box is on.
class VTRLDirectoryView : public VTRLView
{
    Q_OBJECT

public:
    // Where the parts go in a tile of the size whose label is that high, in Qt
    // coordinates (computed y-up, then flipped): check box (8, m − 12, 24, 24), icon
    // (36, m − 12, 24, 24), label (64, ceil(m − h / 2), width − 64, h), m the middle.
    struct Layout
    {
        QRectF checkBox;
        QRectF image;
        QRectF label;
    };
    static Layout layoutFor(const QSizeF& size, qreal labelHeight);

    explicit VTRLDirectoryView(QWidget* parent = nullptr);
    ~VTRLDirectoryView() override;

    QVariantMap directoryInfo() const { return m_directoryInfo; }
    // Shows the info's "filename" and "icon", and ticks the check box.
    void setDirectoryInfo(const QVariantMap& info);

    bool selected() const;
    // Announces selectedChanged() when the state changes.
    void setSelected(bool selected);

    // (ceil(label width + 72), 40).
    QSizeF requiredSize() const;

    VTRLButton* checkBox() const { return m_checkBox; }
    VTRLTextField* label() const { return m_label; }
    QLabel* imageView() const { return m_imageView; }

    void layoutSubviews() override;

signals:
    void selectedChanged(bool selected);

private:
    qreal labelHeight() const;

    QLabel* m_imageView = nullptr;
    VTRLTextField* m_label = nullptr;
    VTRLButton* m_checkBox = nullptr;
    QVariantMap m_directoryInfo;
};
