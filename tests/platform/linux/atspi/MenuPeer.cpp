// A small program with a menu bar and a text field, for the end-to-end
// tests of menu commands and snippet insertion: menus with a submenu, a
// separator, a disabled item and a history menu. Each menu item it runs is
// appended to the record file, one title a line; the text field's text is
// written to the text file on every change. The ready file appears once
// the window is shown and the text field has the keyboard.
//
//   lomantis_menu_peer RECORD-FILE TEXT-FILE READY-FILE [ITEMS]
//
// With ITEMS, a further menu "大菜单" holds that many more items, ten
// submenus of equal share, for the benchmark.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

namespace {

void writeFile(const QString& path, const QByteArray& bytes, bool append) {
    QFile file(path);
    if (file.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) file.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    if (argc != 4 && argc != 5) return 2;
    const QString record = QString::fromLocal8Bit(argv[1]);
    const QString textFile = QString::fromLocal8Bit(argv[2]);
    const QString ready = QString::fromLocal8Bit(argv[3]);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("lomantis-menu-peer"));
    auto recordAction = [&](QAction* action) {
        QObject::connect(action, &QAction::triggered, [record, action] {
            writeFile(record, action->text().toUtf8() + '\n', true);
        });
        return action;
    };
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("文件"));
    recordAction(file->addAction(QStringLiteral("新建")));
    QMenu* exportMenu = file->addMenu(QStringLiteral("导出"));
    recordAction(exportMenu->addAction(QStringLiteral("导出为 PDF")));
    recordAction(exportMenu->addAction(QStringLiteral("导出为 PNG")));
    file->addSeparator();
    recordAction(file->addAction(QStringLiteral("关闭")))->setEnabled(false);
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("编辑"));
    recordAction(edit->addAction(QStringLiteral("Café Ｆｕｌｌ")));
    QMenu* history = window.menuBar()->addMenu(QStringLiteral("历史记录"));
    recordAction(history->addAction(QStringLiteral("昨天")));

    if (argc == 5) {
        const int items = std::max(0, QString::fromLocal8Bit(argv[4]).toInt());
        QMenu* big = window.menuBar()->addMenu(QStringLiteral("大菜单"));
        constexpr int submenus = 10;
        for (int m = 0; m < submenus; ++m) {
            QMenu* sub = big->addMenu(QStringLiteral("分组 %1").arg(m));
            for (int i = m; i < items; i += submenus) recordAction(sub->addAction(QStringLiteral("命令 %1").arg(i)));
        }
    }

    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QObject::connect(field, &QLineEdit::textChanged, [textFile](const QString& text) {
        writeFile(textFile, text.toUtf8(), false);
    });
    window.resize(480, 200);
    window.show();
    window.activateWindow();
    field->setFocus();
    QTimer::singleShot(500, [ready] { writeFile(ready, "1", false); });
    return application.exec();
}
