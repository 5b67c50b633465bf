// xgrab FILE: saves a picture of the whole primary screen of the display in DISPLAY. Exit
// status 0 when saved, 1 when the screen or the file failed, 2 on a usage error.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xgrab FILE.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "xgrab: the display has no screen\n");
        return 1;
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull()) {
        std::fprintf(stderr, "xgrab: the screen could not be grabbed\n");
        return 1;
    }
    if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "xgrab: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
