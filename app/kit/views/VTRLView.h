#pragma once

#include <QRect>
#include <QWidget>

// The base of the application's self-laid-out views: layoutSubviews() runs whenever the
// view's geometry changes (once for a change of both size and position) and when the view
// gets a parent, so subclasses place their children in one function.
class VTRLView : public QWidget
{
    Q_OBJECT

public:
    explicit VTRLView(QWidget* parent = nullptr);
    ~VTRLView() override;

    // Places the children; nothing here.
    virtual void layoutSubviews() {}

    // Gives the view the rectangle (in its parent's coordinates); nothing for the rectangle
    // it already has.
    void setFrame(const QRect& frame);

protected:
    bool event(QEvent* event) override;

private:
    // Lays out when the geometry differs from the one last laid out for.
    void layoutForGeometry();

    QRect m_laidOutGeometry;
};
