#pragma once

#include <QMainWindow>
#include <QPointer>

// The application's white main-window base. The window manager draws its title bar.
class VTRLBlurredWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit VTRLBlurredWindow(QWidget* parent = nullptr);
    ~VTRLBlurredWindow() override;

    // A view of the window's content that counts as part of its title area; not owned.
    QWidget* toolbarView() const { return m_toolbarView; }
    void setToolbarView(QWidget* view) { m_toolbarView = view; }

private:
    // White background.
    void setup();

    QPointer<QWidget> m_toolbarView;
};
