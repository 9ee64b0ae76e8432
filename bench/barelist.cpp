// The yardstick for start-up: the least a Qt program can do to show every
// family in its own face. A plain list view with uniform rows over a model
// that hands each row its font; no window around it, no sorting, no styling.
// With --count it prints how many families it would show, and ends.

#include <QApplication>
#include <QFontDatabase>
#include <QListView>
#include <QStringListModel>

#include <cstdio>

namespace {

class FamilyModel : public QStringListModel
{
public:
    using QStringListModel::QStringListModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::FontRole) {
            QFont f;
            f.setFamilies({index.data(Qt::DisplayRole).toString()});
            f.setStyleStrategy(QFont::NoFontMerging);
            return f;
        }
        return QStringListModel::data(index, role);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList families = QFontDatabase::families();
    if (app.arguments().contains(QStringLiteral("--count"))) {
        std::printf("%lld\n", static_cast<long long>(families.size()));
        return 0;
    }
    FamilyModel model(families);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(545, 440);
    view.setWindowTitle(QStringLiteral("barelist"));
    view.show();
    return app.exec();
}
