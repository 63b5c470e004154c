// Opens one connection string through Qt's ODBC driver and unixODBC, as the
// window does: odbc_open STRING [OPTIONS]. Exits 0 when the connection opened.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"));
        db.setDatabaseName(QString::fromUtf8(argv[1]));
        if (argc > 2)
            db.setConnectOptions(QString::fromUtf8(argv[2]));
        opened = db.open();
        if (!opened)
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
    }
    return opened ? 0 : 1;
}
