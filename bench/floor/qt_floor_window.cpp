// The least Qt Widgets program with the task window's frame: a main window of its size and place,
// titled as it is, with a menu bar of its menus (one item each) over a white client area. Started
// by bench_app_first_paint beside the program: what Qt itself takes to a first paint on this machine.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Tessaly");
    for (const char* title : {"&File", "&Gallery", "&Internet", "&Window", "&Help"})
        window.menuBar()->addMenu(title)->addAction("Item");
    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, Qt::white);
    client->setPalette(palette);
    window.setCentralWidget(client);
    window.setGeometry(20, 40, 1240, 964);
    window.show();
    return app.exec();
}
