#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>

class SVGData;

// A strip that shows the file or files a pane works on: the icon, the display name (names,
// for several files) and, at the right, a button to choose others, over a separator line
// along the bottom edge. A press on the button tells the delegate.
class VTRLLocationView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSizeF kIconSize{24, 24};

    // The icon's square, (8, 4, 24, 24).
    static QRectF iconRect();
    // The select button's 24 × 24 square: 8 from the right edge, centred across the height
    // (its top rounded to the nearest pixel).
    static QRectF editButtonRect(const QRectF& bounds);
    // The label's rectangle for a label of that size: from x 36, centred across the
    // height, no wider than the room before the button (W - 76), or before the right
    // margin without one (W - 44).
    static QRectF labelRect(const QRectF& bounds, const QSizeF& labelSize, bool showsSelectButton);
    // The labels of several files in the order shown: sorted by their last path component
    // as people read them (case ignored).
    static QList<QUrl> sortedLocations(QList<QUrl> urls);

    explicit VTRLLocationView(QWidget* parent = nullptr);
    ~VTRLLocationView() override;

    // A file URL, a list of file URLs (a set: shown sorted, see sortedLocations()), any
    // other value (shown without label or icon) or none.
    QVariant location() const { return m_location; }
    void setLocation(const QVariant& location);

    QString label() const { return m_label; }
    QImage icon() const { return m_icon; }

    // A QObject deriving from VTRLLocationViewDelegate; held weakly.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    bool shouldDrawSelectButton() const { return m_shouldDrawSelectButton; }
    void setShouldDrawSelectButton(bool draws);

    // "EditIcon.svg" at first; recoloured white 0.25 before every draw.
    std::shared_ptr<SVGData> buttonIcon() const { return m_buttonIcon; }
    void setButtonIcon(const std::shared_ptr<SVGData>& icon);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariant m_location;
    QImage m_icon;
    QString m_label;
    std::shared_ptr<SVGData> m_buttonIcon;
    QPointer<QObject> m_delegate;
    bool m_shouldDrawSelectButton = true;
};
