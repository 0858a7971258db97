/*
 * Presents a worked-out reach as a summary line and a table with one row for each problem
 * waypoint, and lets the user change the rules or go to a segment. ShowReach hands the reach to
 * the model, which keeps only the pointer and makes each cell's value when the view asks for it,
 * so the reach must stay alive until another, or null, is set. Changed rules and picked rows leave
 * as signals; progress and results come back in through ShowProgress and ShowReach. The segment on
 * view is kept in Shown, so its row can be found again after the model is reset.
 */
#include "ReachWindow.h"

#include "Compare.h"
#include "PickableRows.h"
#include "ReachText.h"
#include "ShownText.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Columns comes last and so equals the number of columns, 8. Headers is indexed by these values: a
// new column needs its header at the same position, and a case in data.
enum TColumn { Problem, X, Y, K, CellX, CellY, RegionCells, RegionWaypoints, Columns };

const char *const Headers[Columns] = {
    "Problem", "X", "Y", "K", "Cell X", "Cell Y", "Region's cells", "Region's waypoints"};

QVariant Grouped(std::uint64_t count)
{
    return QString::fromStdString(GroupedNumber(count));
}

} // namespace

void TReachModel::SetReach(const TReach *reach)
{
    // The pointer changes between the two reset calls because the row count changes with it; the
    // view then drops the indexes it held for the old rows.
    beginResetModel();
    Reach = reach;
    endResetModel();
}

int TReachModel::RowOf(TSegmentPos at) const
{
    if (!Reach)
        return -1;
    const auto &rows = Reach->Problems;
    // FirstFrom may land on a row of a later segment or on the end, hence the comparison with at
    // below: only an exact match gives a row, otherwise the result is −1.
    const auto first =
        FirstFrom(rows, at, [](const TReachProblem &problem) { return problem.Segment; });
    return first != rows.end() && first->Segment == at ? int(first - rows.begin()) : -1;
}

int TReachModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a valid parent, being a cell, has no rows under it.
    return parent.isValid() || !Reach ? 0 : int(Reach->Problems.size());
}

int TReachModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant TReachModel::data(const QModelIndex &index, int role) const
{
    // At follows Reach without a check, so a null reach and rows past the end are turned away
    // before it is called.
    if (!Reach || !index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == Problem ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const TReachProblem &problem = At(index.row());
    switch (index.column()) {
    case Problem:
        return problem.Blocked ? QStringLiteral("blocked") : QStringLiteral("apart");
    case X:
        return problem.Segment.X;
    case Y:
        return problem.Segment.Y;
    case K:
        return problem.K;
    case CellX:
        return qint64(problem.CellX);
    case CellY:
        return qint64(problem.CellY);
    // Counts in thousands as the summary line has them; cells and segments are places.
    case RegionCells:
        // An invalid QVariant leaves the cell empty: a blocked waypoint gets no region counts.
        return problem.Blocked ? QVariant() : Grouped(problem.Region.Cells);
    case RegionWaypoints:
        return problem.Blocked ? QVariant() : Grouped(problem.Region.Waypoints);
    }
    return {};
}

QVariant TReachModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= Columns)
        return {};
    return QString::fromLatin1(Headers[section]);
}

TfrmReach::TfrmReach(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmReach"));
    setWindowTitle(QStringLiteral("Reach"));
    OpenSet = new QCheckBox(QStringLiteral("Set cells are open, clear cells blocked"));
    OpenSet->setObjectName(QStringLiteral("OpenSet"));
    Diagonal = new QCheckBox(QStringLiteral("Diagonal moves"));
    Diagonal->setObjectName(QStringLiteral("Diagonal"));
    for (QCheckBox *rule : {OpenSet, Diagonal})
        connect(rule, &QCheckBox::toggled, this, [this] {
            // The title is brought up to date first, so slots of OptionsChanged find title and
            // boxes in agreement.
            ShowRules();
            emit OptionsChanged();
        });
    Progress = new QProgressBar;
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 1000);
    Progress->setTextVisible(false);
    Summary = new QLabel;
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextFormat(Qt::PlainText);
    Summary->setWordWrap(true);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Model = new TReachModel(this);
    Table = new QTableView;
    Table->setObjectName(QStringLiteral("Table"));
    Table->setModel(Model);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    MakeRowsPickable(Table, [this](int row) { Pick(row); });

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OpenSet);
    layout->addWidget(Diagonal);
    layout->addWidget(Progress);
    layout->addWidget(Summary);
    layout->addWidget(Table);
    resize(640, 400);
    // Comes last because it uses the model, the table, the bar and the label made above; it puts
    // the window in its state without a level.
    ShowReach(nullptr, false, false, {});
}

TReachOptions TfrmReach::Options() const
{
    return {OpenSet->isChecked(), Diagonal->isChecked()};
}

void TfrmReach::SetOptions(TReachOptions options)
{
    // Both boxes are silenced before either changes, so setting options from code emits no
    // OptionsChanged. The toggled handler does not run either, which is why ShowRules is called
    // here directly.
    const QSignalBlocker openSet(OpenSet), diagonal(Diagonal);
    OpenSet->setChecked(options.OpenSet);
    Diagonal->setChecked(options.Diagonal);
    ShowRules();
}

void TfrmReach::ShowRules()
{
    // Seen in a list of windows too, where the boxes are not.
    const std::string rules = ReachRulesText(Options());
    setWindowTitle(rules.empty() ? QStringLiteral("Reach")
                                 : QStringLiteral("Reach (%1)").arg(QString::fromStdString(rules)));
}

void TfrmReach::ShowReach(const TReach *reach, bool level, bool working, const QString &problem)
{
    // Without a level the model is emptied even if a reach is passed in.
    Model->SetReach(level ? reach : nullptr);
    // The reset has cleared the table's current row, so the segment last followed is looked up
    // again among the new rows.
    if (level)
        Follow(Shown);
    Progress->setVisible(level && working);
    // The first case that holds decides the text: work under way hides a problem, and a problem
    // hides a reach.
    if (!level)
        Summary->setText(QStringLiteral("No level on view: its reach will be shown here."));
    else if (working)
        Summary->setText(QStringLiteral("Working out the reach\u2026"));
    else if (!problem.isEmpty())
        Summary->setText(problem);
    else if (reach)
        Summary->setText(QString::fromStdString(ReachSummaryText(*reach)));
    else
        Summary->clear();
}

void TfrmReach::Follow(TSegmentPos at)
{
    Shown = at;
    // A row of that segment already current stays: Down and Return go on from it.
    const QModelIndex current = Table->currentIndex();
    if (current.isValid() && current.row() < Model->rowCount()
        && Model->At(current.row()).Segment == at)
        return;
    const int row = Model->RowOf(at);
    if (row < 0) {
        Table->clearSelection();
        return;
    }
    const QModelIndex index = Model->index(row, 0);
    Table->setCurrentIndex(index);
    Table->scrollTo(index);
}

void TfrmReach::ShowProgress(double done)
{
    // The bar runs from 0 to 1000, so 0.25 becomes 250; fractions of a step are cut off.
    Progress->setValue(int(done * 1000));
}

void TfrmReach::Pick(int row)
{
    if (row >= 0 && row < Model->rowCount()) {
        // A copy, taken before the signal goes out: a slot may give the model another reach
        // without changing the position being sent.
        const TSegmentPos at = Model->At(row).Segment;
        emit SegmentPicked(at.X, at.Y);
    }
}
