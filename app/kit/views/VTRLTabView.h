#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

// A row of text tabs drawn as one segmented box in the tab blue: the selected tab filled,
// its label white; the others blue on white. Once it has a tab, one is always selected.
class VTRLTabView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNotFound = -1;
    static constexpr qreal kHitInset = 4.0;

    // The box: the bounds inset by 0.5 on every side, so its 1-pixel outline is sharp.
    static QRectF boxRect(const QRectF& bounds);
    // Tab i of n in the box: an equal column of the box's width.
    static QRectF columnRect(const QRectF& box, int count, int index);
    // The column inset by 4 on every side: presses nearer its edges select nothing.
    static QRectF hitRect(const QRectF& box, int count, int index);
    // The rectangle a label of that size takes in a column: no wider than it, the size
    // rounded up, centred with its origin rounded to whole pixels.
    static QRectF labelRect(const QRectF& column, const QSizeF& labelSize);
    // The size that shows every label: n columns as wide as the widest label plus 24, as
    // high as the tallest plus 12, rounded up; nothing without labels.
    static QSizeF sizeThatFits(const QList<QSizeF>& labelSizes);

    explicit VTRLTabView(QWidget* parent = nullptr);
    ~VTRLTabView() override;

    int numberOfTabs() const { return int(m_labels.size()); }
    // kNotFound until the first tab is added.
    int indexOfSelectedTab() const { return m_selectedTabIndex; }
    QString tabLabelAtIndex(int index) const { return m_labels.value(index); }
    // Appends a tab (a null text adds none); the first one selects itself and tells the
    // delegate.
    void addTabWithLabel(const QString& label);

    // A QObject deriving from VTRLTabViewDelegate; held weakly.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // The blue of the outline, the separators, the selected tab and the other labels.
    static QColor blueColor();

    QSizeF sizeThatFits() const;
    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void selectTab(int index);
    QSizeF labelSize(int index) const;

    QStringList m_labels;
    int m_selectedTabIndex = kNotFound;
    QPointer<QObject> m_delegate;
};
