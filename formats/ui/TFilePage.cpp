/*
 * Builds and runs the "File" page: a four-column grid of prefix, suffix, multi-file and
 * merged-file controls for six output kinds, a choice to hide the serialised date/time, and the
 * output folder row. The constructor builds the grid from the kRows table, copies the widgets into
 * the named member pointers and then connects the handlers. Each user edit ends in configChanged.
 * Ticking a multi or merge box first runs ApplyFileSplitRules, which unticks the boxes that
 * conflict with it. bindSettings keys most controls by their object names, so renaming a control
 * changes its settings key.
 */
#include "formats/ui/TFilePage.h"

#include "platform/FolderChooser.h"
#include "platform/MessageBoxes.h"
#include "widgets/HandlerGuard.h"
#include "widgets/Labels.h"
#include "widgets/SettingControls.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One row of the grid: the kind's label, the object names of its four controls, and the text its
// prefix edit starts with.
struct KindRow {
    const char* label;
    const char* prefixName; const char* prefixText;
    const char* suffixName;
    const char* multiName;
    const char* mergeName;
};

// The designed texts; start-up replaces all but the Combined prefix from the settings.
constexpr KindRow kRows[] = {
    {"Raw", "ebRaw", "RAW-", "ebSuffixRaw", "cbMultiRaw", "cbMergeRaw"},
    {"Log (Digital)", "ebLog", "LOG-", "ebSuffixLog", "cbMultiLog", "cbMergeLog"},
    {"History", "ebHistory", "HIS-", "ebSuffixHis", "cbMultiHis", "cbMergeHis"},
    {"Analogue", "ebAna", "ANA-", "ebSuffixAna", "cbMultiAna", "cbMergeAna"},
    {"RS232", "ebSer", "SER-", "ebSuffixSer", "cbMultiSer", "cbMergeSer"},
    {"Combined", "Edit1", "C-", "ebSuffixComb", "cbMultiCom", "cbMergeCom"},
};
// kRowCount sizes the local arrays below and also gives the index of the empty stretch row under
// the last kind.
constexpr int kRowCount = int(std::size(kRows));

// Makes a named, captioned group with a grid layout. Callers get the grid back through layout()
// and a static_cast, which holds only because this grid is the group's layout.
QGroupBox* column(const QString& name, const QString& caption, QWidget* parent)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    auto* layout = new QGridLayout(group);
    layout->setVerticalSpacing(4);
    return group;
}

// Sets the object name and returns the same widget, so a widget can be created and named in one
// expression.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TFilePage::TFilePage(MessageBoxes& boxes, IFolderChooser& folderChooser, const QString& defaultOutputFolder,
                     QWidget* parent)
    : QWidget(parent), m_boxes(boxes), m_folderChooser(folderChooser), m_defaultOutputFolder(defaultOutputFolder)
{
    setObjectName(QStringLiteral("TSFile"));
    GBFile = new QGroupBox(QStringLiteral("File"), this);
    GBFile->setObjectName(QStringLiteral("GBFile"));
    GBFileGeneration = new QGroupBox(QStringLiteral("File Generation"), GBFile);
    GBFileGeneration->setObjectName(QStringLiteral("GBFileGeneration"));

    GBPrefix = column(QStringLiteral("GBPrefix"), QStringLiteral("Prefix"), GBFileGeneration);
    GBSuffix = column(QStringLiteral("GBSuffix"), QStringLiteral("Suffix"), GBFileGeneration);
    GBMultiFiles = column(QStringLiteral("GBMultiFiles"), QStringLiteral("Multi Files"), GBFileGeneration);
    GBMergedFile = column(QStringLiteral("GBMergedFile"), QStringLiteral("Merged File"), GBFileGeneration);

    // The four columns are separate groups; equal row heights keep their rows in line.
    const int rowHeight = QLineEdit().sizeHint().height();
    // The controls of each kind are collected in arrays indexed like kRows and only copied into
    // the named members after the loop.
    QLineEdit* prefixes[kRowCount];
    QLineEdit* suffixes[kRowCount];
    QCheckBox* multis[kRowCount];
    QCheckBox* merges[kRowCount];
    for (int i = 0; i < kRowCount; ++i) {
        const KindRow& row = kRows[i];
        const QString kind = QLatin1String(row.label);
        auto* label = new QLabel(kind, GBPrefix);
        label->setFixedHeight(rowHeight);
        prefixes[i] = named(new QLineEdit(QLatin1String(row.prefixText), GBPrefix), row.prefixName);
        label->setBuddy(prefixes[i]);
        prefixes[i]->setAccessibleName(kind + QStringLiteral(" prefix"));
        suffixes[i] = named(new QLineEdit(QStringLiteral(".CSV"), GBSuffix), row.suffixName);
        describe(suffixes[i], kind + QStringLiteral(" suffix"));
        multis[i] = named(new QCheckBox(GBMultiFiles), row.multiName);
        describe(multis[i], kind + QStringLiteral(" multi files"));
        merges[i] = named(new QCheckBox(GBMergedFile), row.mergeName);
        describe(merges[i], kind + QStringLiteral(" merged file"));
        for (QWidget* w : {static_cast<QWidget*>(prefixes[i]), static_cast<QWidget*>(suffixes[i]),
                           static_cast<QWidget*>(multis[i]), static_cast<QWidget*>(merges[i])})
            w->setFixedHeight(rowHeight);
        for (QLineEdit* e : {prefixes[i], suffixes[i]}) {
            // Prefix and suffix edits stay between 60 and 90 pixels wide. The stretch added after
            // the four columns takes any extra window width, so the edits do not widen.
            e->setMinimumWidth(60);
            e->setMaximumWidth(90);
        }

        static_cast<QGridLayout*>(GBPrefix->layout())->addWidget(label, i, 0);
        static_cast<QGridLayout*>(GBPrefix->layout())->addWidget(prefixes[i], i, 1);
        static_cast<QGridLayout*>(GBSuffix->layout())->addWidget(suffixes[i], i, 0);
        // The check boxes are centred in their columns, one to a row.
        static_cast<QGridLayout*>(GBMultiFiles->layout())->addWidget(multis[i], i, 0, Qt::AlignHCenter);
        static_cast<QGridLayout*>(GBMergedFile->layout())->addWidget(merges[i], i, 0, Qt::AlignHCenter);
    }
    // The stretch row at index kRowCount (6), just under the last kind, takes the spare height, so
    // the six rows stay packed at the top and in line across the four groups.
    for (QGroupBox* group : {GBPrefix, GBSuffix, GBMultiFiles, GBMergedFile})
        static_cast<QGridLayout*>(group->layout())->setRowStretch(kRowCount, 1);

    // These assignments follow the order of kRows, from index 0 Raw to 5 Combined. Reordering
    // kRows without changing them would attach the wrong widget to each member.
    ebRaw = prefixes[0]; ebLog = prefixes[1]; ebHistory = prefixes[2];
    ebAna = prefixes[3]; ebSer = prefixes[4]; Edit1 = prefixes[5];
    // No setting holds the Combined prefix: the service always writes "C-".
    Edit1->setReadOnly(true);
    Edit1->setToolTip(QStringLiteral("The service names combined files with \"C-\"; this prefix cannot be changed."));
    ebSuffixRaw = suffixes[0]; ebSuffixLog = suffixes[1]; ebSuffixHis = suffixes[2];
    ebSuffixAna = suffixes[3]; ebSuffixSer = suffixes[4]; ebSuffixComb = suffixes[5];
    cbMultiRaw = multis[0]; cbMultiLog = multis[1]; cbMultiHis = multis[2];
    cbMultiAna = multis[3]; cbMultiSer = multis[4]; cbMultiCom = multis[5];
    cbMergeRaw = merges[0]; cbMergeLog = merges[1]; cbMergeHis = merges[2];
    cbMergeAna = merges[3]; cbMergeSer = merges[4]; cbMergeCom = merges[5];
    cbMergeRaw->setEnabled(false);  // raw data is never merged

    GroupBox10 = new QGroupBox(QStringLiteral("Hide Serialised Date/Time"), GBFileGeneration);
    GroupBox10->setObjectName(QStringLiteral("GroupBox10"));
    rgGenIdx = new TRadioGroup(QString(), GroupBox10);
    rgGenIdx->setObjectName(QStringLiteral("rgGenIdx"));
    rgGenIdx->setAccessibleName(QStringLiteral("Hide serialised date/time"));
    rgGenIdx->setFlat(true);
    rgGenIdx->setItems({QStringLiteral("No"), QStringLiteral("Yes")});
    // Index 0 is "No", which matches the note text set just below; UpdateIndexNote keeps the note
    // in step after later changes.
    rgGenIdx->setItemIndex(0);
    lblIndexNote = new QLabel(QStringLiteral("The log file will contain serialised date/time in the first column."),
                              GroupBox10);
    lblIndexNote->setObjectName(QStringLiteral("lblIndexNote"));
    lblIndexNote->setWordWrap(true);
    lblIndexNote->setMinimumWidth(140);
    auto* indexLayout = new QHBoxLayout(GroupBox10);
    indexLayout->addWidget(rgGenIdx);
    indexLayout->addWidget(lblIndexNote, 1);

    // The grid of kinds, and the serialised date/time choice under it: the
    // page fits the window's smallest width.
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(GBPrefix);
    kinds->addWidget(GBSuffix);
    kinds->addWidget(GBMultiFiles);
    kinds->addWidget(GBMergedFile);
    kinds->addStretch(1);
    auto* generation = new QVBoxLayout(GBFileGeneration);
    generation->addLayout(kinds);
    generation->addWidget(GroupBox10);

    GBFileOutputPath = new QGroupBox(QStringLiteral("File Path"), GBFile);
    GBFileOutputPath->setObjectName(QStringLiteral("GBFileOutputPath"));
    pnPath = makePanel(QStringLiteral("Path not set"), GBFileOutputPath);
    pnPath->setObjectName(QStringLiteral("pnPath"));
    pnPath->setAccessibleDescription(QStringLiteral("Output folder"));  // its name is the folder
    btnSetPath = new QToolButton(GBFileOutputPath);
    btnSetPath->setObjectName(QStringLiteral("btnSetPath"));
    btnSetPath->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    describe(btnSetPath, QStringLiteral("Choose output folder"));
    Label6 = new QLabel(QStringLiteral("Note: Mapped network drives are not supported. Please use fully qualified UNC "
                                       "path for networked servers."),
                        GBFileOutputPath);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    // The problem label starts hidden and is shown only when a chosen folder comes back with a
    // problem text. PlainText keeps that text from being read as rich text.
    lbPathProblem = new QLabel(GBFileOutputPath);
    lbPathProblem->setObjectName(QStringLiteral("lbPathProblem"));
    lbPathProblem->setWordWrap(true);
    lbPathProblem->setTextFormat(Qt::PlainText);
    QPalette warning = lbPathProblem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB0, 0x10, 0x10));
    lbPathProblem->setPalette(warning);
    lbPathProblem->hide();
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pnPath, 1);
    pathRow->addWidget(btnSetPath);
    auto* pathLayout = new QVBoxLayout(GBFileOutputPath);
    pathLayout->addLayout(pathRow);
    pathLayout->addWidget(lbPathProblem);
    pathLayout->addWidget(Label6);

    auto* fileLayout = new QVBoxLayout(GBFile);
    fileLayout->addWidget(GBFileGeneration);
    fileLayout->addWidget(GBFileOutputPath);
    fileLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GBFile);

    // Handlers are connected last, once every member pointer they use has been set.
    connectHandlers();
}

void TFilePage::connectHandlers()
{
    // Every handler is connected through connectGuarded with the page's message boxes, not through
    // a bare connect.
    auto on = [this](auto* sender, auto signal, auto handler) { connectGuarded(sender, signal, this, m_boxes, handler); };
    auto changed = [this] { emit configChanged(); };
    // Edit1 is left out: it is read-only and no setting holds it.
    for (QLineEdit* edit : {ebRaw, ebLog, ebHistory, ebAna, ebSer, ebSuffixRaw, ebSuffixLog, ebSuffixHis,
                            ebSuffixAna, ebSuffixSer, ebSuffixComb})
        on(edit, &QLineEdit::textChanged, changed);
    // The Raw boxes signal configChanged directly, because they are in neither multiBoxes nor
    // mergeBoxes and take no part in the split rules.
    on(cbMultiRaw, &QCheckBox::toggled, changed);
    on(cbMergeRaw, &QCheckBox::toggled, changed);
    // These handlers also fire when ApplyFileSplitRules itself unticks a box, which runs the rules
    // once more.
    for (QCheckBox* box : multiBoxes())
        on(box, &QCheckBox::toggled, [this] { cbMultiClick(); });
    for (QCheckBox* box : mergeBoxes())
        on(box, &QCheckBox::toggled, [this] { cbMergeClick(); });
    on(rgGenIdx, &TRadioGroup::itemIndexChanged, [this] { rgGenIdxClick(); });
    on(btnSetPath, &QToolButton::clicked, [this] { btnSetPathClick(); });
}

// Both lists leave Raw out, and both are built afresh from the member pointers on every call.
QList<QCheckBox*> TFilePage::multiBoxes() const { return {cbMultiLog, cbMultiHis, cbMultiAna, cbMultiSer, cbMultiCom}; }

QList<QCheckBox*> TFilePage::mergeBoxes() const { return {cbMergeLog, cbMergeHis, cbMergeAna, cbMergeSer, cbMergeCom}; }

void TFilePage::ApplyFileSplitRules()
{
    // Unticking runs the box's own handler, which applies the rules again; a
    // box that is already unticked reports nothing, so this ends.
    const QList<QCheckBox*> merges = mergeBoxes();
    // Example: with Log multi ticked, ticking Analogue merge unticks all five multi boxes. Each
    // box that was ticked fires cbMultiClick, which finds nothing more to change. For the same
    // reason a multi box ticked while any merge box is ticked is unticked at once.
    if (std::any_of(merges.begin(), merges.end(), [](QCheckBox* box) { return box->isChecked(); }))
        for (QCheckBox* box : multiBoxes())
            box->setChecked(false);
    // A merged Combined file unticks the Log, Analogue and RS232 merge boxes, but History merge
    // stays. Each untick fires cbMergeClick and one more pass of the rules.
    if (cbMergeCom->isChecked())
        for (QCheckBox* box : {cbMergeLog, cbMergeAna, cbMergeSer})
            box->setChecked(false);
}

void TFilePage::cbMultiClick()
{
    // The rules run before the signal, so listeners see the state after any unticking. Handlers
    // nested inside this call emit their own configChanged first.
    ApplyFileSplitRules();
    emit configChanged();
}

void TFilePage::cbMergeClick()
{
    ApplyFileSplitRules();
    emit configChanged();
}

void TFilePage::UpdateIndexNote()
{
    // Index 1 is "Yes" (hide): the note then speaks of the .idx synchronisation file. Any other
    // index gets the note about the first column.
    lblIndexNote->setText(rgGenIdx->itemIndex() == 1
                              ? QStringLiteral("An additional synchronisation file (.idx) will be generated for each merged log file.")
                              : QStringLiteral("The log file will contain serialised date/time in the first column."));
}

void TFilePage::rgGenIdxClick()
{
    // The warning appears on every change of choice, to Yes and back to No. It comes before the
    // note is updated and before configChanged.
    m_boxes.warning(rgGenIdx->itemIndex() == 1
                        ? QStringLiteral("Serialised date/time will not be inserted in the log file. Please ensure the OUT "
                                         "folder is emptied prior to starting the service.")
                        : QStringLiteral("Serialised date/time will be inserted in the log file. Please ensure the OUT "
                                         "folder is emptied prior to starting the service."));
    UpdateIndexNote();
    emit configChanged();
}

void TFilePage::btnSetPathClick()
{
    // The chooser starts from the current panel text, with the default folder as a fallback. An
    // empty result returns at once, leaving the path, the problem label and the settings as they
    // were.
    const std::optional<ChosenFolder> chosen = m_folderChooser.chooseFolder(pnPath->text(), m_defaultOutputFolder);
    if (!chosen)
        return;
    // A folder that could not be created is taken all the same (the service
    // may create it, or an administrator may); the reason stands beside it.
    lbPathProblem->setText(chosen->problem);
    lbPathProblem->setVisible(!chosen->problem.isEmpty());
    QString folder = chosen->folder;
    // One trailing separator goes (D:\ becomes D:), but the root "/" stays a folder.
    if (folder.endsWith(QLatin1Char('\\')) || (folder.endsWith(QLatin1Char('/')) && folder.size() > 1))
        folder.chop(1);
    pnPath->setText(folder);
    emit configChanged();
}

void TFilePage::bindSettings(SettingControls& controls)
{
    // The keys are the object names from kRows, such as "ebRaw". Edit1 is not bound, so its "C-"
    // is never stored or loaded.
    for (QLineEdit* edit : {ebRaw, ebLog, ebHistory, ebAna, ebSer, ebSuffixRaw, ebSuffixLog, ebSuffixAna, ebSuffixHis,
                            ebSuffixSer, ebSuffixComb})
        controls.text(edit->objectName(), edit);
    for (QCheckBox* box : {cbMultiRaw, cbMultiLog, cbMultiAna, cbMultiHis, cbMultiSer, cbMultiCom, cbMergeRaw,
                           cbMergeLog, cbMergeAna, cbMergeHis, cbMergeSer, cbMergeCom})
        controls.check(box->objectName(), box);
    // rgGenIdx and pnPath are bound under literal keys equal to their object names. setDefault
    // gives the pnPath key the default output folder.
    controls.radio(QStringLiteral("rgGenIdx"), rgGenIdx);
    controls.caption(QStringLiteral("pnPath"), pnPath);
    controls.setDefault(QStringLiteral("pnPath"), m_defaultOutputFolder);
    controls.alsoEdits(btnSetPath);
}

void TFilePage::setSqlMode(bool sql)
{
    // SQL mode disables the Log, History, Analogue and RS232 name edits and every multi and merge
    // box except Raw's. The Raw controls, the Combined suffix and Edit1 are left as they are.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ebLog, ebHistory, ebAna, ebSer, ebSuffixLog, ebSuffixAna, ebSuffixHis, ebSuffixSer, cbMultiLog,
             cbMultiAna, cbMultiHis, cbMultiSer, cbMultiCom, cbMergeLog, cbMergeAna, cbMergeHis, cbMergeSer,
             cbMergeCom})
        control->setEnabled(!sql);
}

void TFilePage::ShowNetworkFolderNote(const QString& note)
{
    // The given note replaces the designed text of Label6 about mapped network drives.
    Label6->setText(note);
}
