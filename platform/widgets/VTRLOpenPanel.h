#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

#include <QFileDialog>
class QWidget;

// The application's Open panel: chooses existing files and/or folders, one or several,
// over a non-native file dialog. Entries that the shouldEnableURL predicate refuses (or
// of a kind the panel may not choose) are shown greyed out and cannot be selected. Used
// modally (runModal) or as a sheet on a window (beginSheetModalForWindow), which the
// application's sheet positioner places.
class VTRLOpenPanel : public QObject, public std::enable_shared_from_this<VTRLOpenPanel>
{
    Q_OBJECT

public:
    // Results of a run: the user cancelled, or chose the panel's URLs.
    static constexpr int NSModalResponseCancel = 0;
    static constexpr int NSModalResponseOK = 1;

    using URLPredicate = std::function<bool(const QUrl&)>;
    using Completion = std::function<void(int result, const QList<QUrl>& urls)>;
    // Answers in place of the user (tests): given the panel, the result and the URLs chosen.
    // Chosen URLs that the panel would not let a user select are dropped.
    struct Answer
    {
        int result = NSModalResponseCancel;
        QList<QUrl> urls;
    };
    using TestResponder = std::function<Answer(VTRLOpenPanel& panel)>;
    // Places a sheet on its window once it is shown.
    using SheetPositioner = std::function<void(QWidget* sheet)>;

    explicit VTRLOpenPanel(QObject* parent = nullptr);
    ~VTRLOpenPanel() override;

    static std::shared_ptr<VTRLOpenPanel> openPanel() { return std::make_shared<VTRLOpenPanel>(); }

    bool canChooseFiles() const { return m_canChooseFiles; }
    void setCanChooseFiles(bool flag) { m_canChooseFiles = flag; }
    bool canChooseDirectories() const { return m_canChooseDirectories; }
    void setCanChooseDirectories(bool flag) { m_canChooseDirectories = flag; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool flag) { m_allowsMultipleSelection = flag; }
    bool canCreateDirectories() const { return m_canCreateDirectories; }
    void setCanCreateDirectories(bool flag) { m_canCreateDirectories = flag; }
    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& prompt) { m_prompt = prompt; }
    QUrl directoryURL() const { return m_directoryURL; }
    void setDirectoryURL(const QUrl& url) { m_directoryURL = url; }
    // The delegate's filter; without one every entry of a kind the panel chooses is enabled.
    void setShouldEnableURL(URLPredicate predicate) { m_shouldEnableURL = std::move(predicate); }

    // Whether a user may select the entry: of a kind the panel chooses (folders are always
    // entered, but selected only when the panel chooses folders) and enabled by the filter.
    bool isURLSelectable(const QUrl& url) const;
    // Whether the entry is shown greyed out: refused by the filter.
    bool isURLEnabled(const QUrl& url) const;

    // The URLs of the last run (empty after a cancel).
    QList<QUrl> URLs() const { return m_urls; }

    // Runs the panel application-modally; answers NSModalResponseOK or NSModalResponseCancel.
    int runModal();
    // Shows the panel as a sheet (window-modal) on the window and returns; the completion
    // runs once, on a later pass of the event loop, when the sheet ends. A panel held by a
    // shared pointer stays alive until then.
    void beginSheetModalForWindow(QWidget* window, Completion completion);

    // The dialog of a run while it is up (null otherwise): tests read its proxy's flags.
    QFileDialog* dialog() const { return m_dialog; }

    static void setTestResponder(TestResponder responder);
    static void setSheetPositioner(SheetPositioner positioner);

private:
    QFileDialog* makeDialog(QWidget* parent);
    QList<QUrl> selectableOnly(const QList<QUrl>& urls) const;
    void finish(int result, const QList<QUrl>& urls);

    bool m_canChooseFiles = true;
    bool m_canChooseDirectories = false;
    bool m_allowsMultipleSelection = false;
    bool m_canCreateDirectories = true;
    QString m_message;
    QString m_prompt;
    QUrl m_directoryURL;
    URLPredicate m_shouldEnableURL;
    QList<QUrl> m_urls;
    QPointer<QFileDialog> m_dialog;
};
