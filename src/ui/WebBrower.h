#pragma once

#include <QUrl>
#include <QWidget>

class INewsViewFactory;

// The browser control: the area of the main window that shows the news page.
//
// The view comes from the news plugin (see NewsViewFactory.h): one built into
// the program (the text view), or else the one in its own file, which brings
// the web engine; starting that takes most of a second. With
// ViewCreation::AfterFirstPaint the control is an empty area until the window
// holding it has been painted once; the plugin is loaded and the view made
// just after that, and an address asked for before then is loaded at that
// moment (once). Without the plugin the area stays empty and the program
// goes on.
class CWebBrower : public QWidget {
    Q_OBJECT
public:
    enum class ViewCreation { Now, AfterFirstPaint };
    explicit CWebBrower(QWidget* parent = nullptr, ViewCreation creation = ViewCreation::Now);
    ~CWebBrower() override;

    void Navigate(const QUrl& url);
    // The address last asked for.
    QUrl RequestedUrl() const { return m_requested; }
    // Null until the view is made (and when the plugin is missing).
    QWidget* View() const { return m_view; }

    // Where the plugin is looked for, first found wins: the program's own
    // folder (a build), then the library folder of an installed program.
    static QStringList PluginFolders();
    // Looks for the plugin in 'folders' instead (tests, whose programs are
    // elsewhere in the build); an empty list restores the default.
    static void SetPluginFolders(const QStringList& folders);

signals:
    // The view exists now (emitted once).
    void viewCreated();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateView();

    INewsViewFactory* m_factory = nullptr;
    QWidget* m_view = nullptr;
    QUrl m_requested;
    bool m_viewScheduled = false;
    bool m_viewTried = false;
};
