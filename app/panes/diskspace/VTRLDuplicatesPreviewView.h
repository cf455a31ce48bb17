#pragma once

#include <QImage>
#include <QWidget>

// The preview of the selected group: its image centred and scaled proportionally, either
// only down (a picture is never blown up past its pixels) or up and down (an icon fills
// the room).
class VTRLDuplicatesPreviewView : public QWidget
{
    Q_OBJECT

public:
    enum class Scaling
    {
        ProportionallyDown,
        ProportionallyUpOrDown,
    };

    explicit VTRLDuplicatesPreviewView(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    Scaling scaling() const { return m_scaling; }
    void setScaling(Scaling scaling);

    // Where an image of that size is drawn in the bounds.
    static QRectF imageRect(const QSizeF& imageSize, const QRectF& bounds, Scaling scaling);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    Scaling m_scaling = Scaling::ProportionallyDown;
};
