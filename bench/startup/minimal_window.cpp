// The floor for the start-up benchmark: a Qt Widgets program that shows one
// empty window with the given title and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("minimal-qt-window"));
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}
