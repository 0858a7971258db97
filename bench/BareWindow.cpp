// The yardstick for the viewer's start-up: a plain Qt program showing a window of the
// viewer's size, caption and font with one label, one push button and one scroll bar.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Corvane 1.0 by Tamsk"));
    window.setFixedSize(929, 549);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    window.setFont(font);
    QLabel label(QStringLiteral("Waypoint data:"), &window);
    label.move(312, 280);
    QPushButton button(QStringLiteral("Load maps"), &window);
    button.setGeometry(16, 208, 75, 25);
    QScrollBar bar(Qt::Horizontal, &window);
    bar.setGeometry(16, 520, 209, 17);
    window.show();
    return app.exec();
}
