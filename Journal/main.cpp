#include "PenloftResources.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    penloftInitResources();
    QApplication::setApplicationName(QStringLiteral("Penloft"));
    QApplication::setOrganizationName(QStringLiteral("Penloft"));
    QApplication::setDesktopFileName(QStringLiteral("penloft"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Penloft"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
