#include "FindWindow.h"

#include "PickableRows.h"
#include "ShownText.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/* The queries a run keeps to pick from, the latest first. */
constexpr int RememberedQueries = 20;

} // namespace

void TFoundModel::SetFinding(const TFinding *finding, const TMapStore *store)
{
    beginResetModel();
    Finding = finding && store && finding->HasQuery() ? finding : nullptr;
    Store = store;
    Columns.clear();
    if (Finding)
        for (const TQuantity quantity : Finding->Query()->Named())
            if (quantity != TQuantity::X && quantity != TQuantity::Y)
                Columns.push_back(quantity);
    endResetModel();
}

int TFoundModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !Finding ? 0 : int(Finding->Matches().size());
}

int TFoundModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2 + int(Columns.size());
}

QVariant TFoundModel::data(const QModelIndex &index, int role) const
{
    if (!Finding || !index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const TSegmentPos at = At(index.row());
    if (index.column() < 2)
        return index.column() == 0 ? at.X : at.Y;
    // Counts are grouped in thousands as the summary's are; positions are not counts.
    const TFigures figures = Finding->Figures(*Store, at);
    return QString::fromStdString(
        GroupedNumber(figures[std::size_t(Columns[std::size_t(index.column() - 2)])]));
}

QVariant TFoundModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section < 2)
        return section == 0 ? QStringLiteral("X") : QStringLiteral("Y");
    if (std::size_t(section - 2) < Columns.size())
        return QString::fromLatin1(QuantityName(Columns[std::size_t(section - 2)]));
    return {};
}

TfrmFind::TfrmFind(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    Query = new QComboBox;
    Query->setObjectName(QStringLiteral("Query"));
    Query->setEditable(true);
    Query->setInsertPolicy(QComboBox::NoInsert); // the list is the run's, kept below
    Query->setMaxCount(RememberedQueries);
    // What is typed is what is found: an inline completion from the list would turn
    // "set >" into an earlier "set > 0" as Return is pressed.
    Query->setCompleter(nullptr);
    Query->lineEdit()->setPlaceholderText(QStringLiteral("a query, such as wp2 = 0"));
    // The combo box has the focus and hands keys to its line edit itself, past any filter
    // there; Return is taken from it first, as it acts on Return only for a listed query.
    Query->installEventFilter(this);
    Query->lineEdit()->installEventFilter(this);
    connect(Query, &QComboBox::activated, this, [this] { Enter(); });
    Count = new QLabel;
    Count->setObjectName(QStringLiteral("Count"));
    Count->setTextFormat(Qt::PlainText);
    Count->setWordWrap(true);
    Model = new TFoundModel(this);
    Table = new QTableView;
    Table->setObjectName(QStringLiteral("Table"));
    Table->setModel(Model);
    MakeRowsPickable(Table, [this](int row) { Pick(row); });

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Query);
    layout->addWidget(Count);
    layout->addWidget(Table);
    // Wide enough for X, Y and two more columns beside the vertical bar a long list brings.
    const QMargins margins = layout->contentsMargins();
    const int tableWidth = 4 * Table->horizontalHeader()->defaultSectionSize()
        + 2 * Table->frameWidth() + Table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    resize(std::max(420, tableWidth + margins.left() + margins.right()), 360);
    ShowFinding(TFinding(), nullptr);
}

void TfrmFind::ShowFinding(const TFinding &finding, const TMapStore *store)
{
    Model->SetFinding(&finding, store);
    if (!finding.HasQuery())
        Count->setText(QStringLiteral("Type a query and press Return: the segments it matches "
                                      "are listed here, top row first."));
    else if (!store)
        Count->setText(QStringLiteral("No level on view: its matches will be listed here."));
    else
        Count->setText(QString::fromStdString(finding.CountText()));
}

void TfrmFind::ShowProblem(const QString &problem)
{
    Count->setText(problem); // the last matches stay listed until a query that reads
}

void TfrmFind::Enter()
{
    const QString text = Query->currentText();
    if (!text.trimmed().isEmpty()) {
        // The latest first, once.
        const int was = Query->findText(text);
        if (was >= 0)
            Query->removeItem(was);
        Query->insertItem(0, text);
        Query->setCurrentIndex(0);
    }
    emit QueryEntered(text);
}

void TfrmFind::Pick(int row)
{
    if (row >= 0 && row < Model->rowCount()) {
        const TSegmentPos at = Model->At(row);
        emit SegmentPicked(at.X, at.Y);
    }
}

bool TfrmFind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && (watched == Query || watched == Query->lineEdit())) {
            Enter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
