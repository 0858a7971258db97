#include "Session.h"

#include "Memory.h"
#include "PathParts.h"
#include "Reach.h"

#include <new>
#include <utility>

namespace {

/*
 * A load's rows shown to the session's own visitor, then to the front end's watcher. Where
 * the load keeps no records of its own (a reload in place), the watcher is shown the row of
 * the store on view that the session's visitor has just brought up to date. Where the load
 * does not get to Whole, the watcher is told it failed before the rows it was shown are
 * freed or put back: made after the stores and the session's visitor, it goes before them.
 */
class TWatchedLoad final : public TRowVisitor {
public:
    TWatchedLoad(TRowVisitor *own, TRowVisitor *watcher, const TMapStore *held = nullptr)
        : Own(own), Watcher(watcher), Held(held)
    {
    }
    ~TWatchedLoad()
    {
        if (!Read && Watcher)
            Watcher->Failed();
    }
    TWatchedLoad(const TWatchedLoad &) = delete;
    TWatchedLoad &operator=(const TWatchedLoad &) = delete;

    TLoadSink Sink(bool keepRecords = true)
    {
        return {Own || Watcher ? this : nullptr, keepRecords};
    }
    /** The load read every file. */
    void Whole() { Read = true; }

    void Sized(std::uint32_t count) override
    {
        if (Own)
            Own->Sized(count);
        if (Watcher)
            Watcher->Sized(count);
    }
    void Row(std::uint32_t y, const TSegmentBits *row) override
    {
        if (Own)
            Own->Row(y, row);
        if (Watcher)
            Watcher->Row(y, Held ? Held->Segments[y] : row);
    }
    void Row(std::uint32_t y, const TWaypointRecord *row) override { Show(y, row); }
    void Row(std::uint32_t y, const TInfoCells *row) override
    {
        if (Own)
            Own->Row(y, row);
        if (Watcher)
            Watcher->Row(y, Held ? Held->InfoSegments[y] : row);
    }

private:
    template <class T>
    void Show(std::uint32_t y, const T *row)
    {
        if (Own)
            Own->Row(y, row);
        if (Watcher)
            Watcher->Row(y, row);
    }

    TRowVisitor *Own;
    TRowVisitor *Watcher;
    const TMapStore *Held;
    bool Read = false;
};

std::string ShortOfMemory(std::uint32_t count)
{
    return "Not enough memory to reload this level of " + LevelSizeText(count)
        + ": the level on view is kept as it was";
}

} // namespace

void TSession::Refind()
{
    const bool reachWanted = LevelOnView && Found.Query() && Found.Query()->NamesReach();
    if (reachWanted && !Known) {
        // Asked for no progress, it never stops short: there is always a reach.
        Known = std::make_shared<const TReach>(*WorkOutReach(Store, Rules));
        Tell(ReachChanged);
    }
    Found.Update(LevelOnView ? &Store : nullptr, Changed.List(), reachWanted ? Known : nullptr);
    Tell(FindChanged);
}

void TSession::SetReachRules(TReachOptions rules)
{
    if (rules == Rules)
        return;
    Rules = rules;
    Known.reset();
    Tell(RulesChanged | ReachChanged);
    if (Found.Query() && Found.Query()->NamesReach())
        Refind();
}

void TSession::ReachWorkedOut(std::shared_ptr<const TReach> reach)
{
    if (!reach || !LevelOnView || reach->Options != Rules
        || reach->SegmentCount != Store.SegmentCount || (Known && Known->Cells && !reach->Cells))
        return;
    Known = std::move(reach);
    Tell(ReachChanged);
}

void TSession::Find(const std::string &query)
{
    // Read before the last query is let go: a slip of the keys costs no matches.
    TFinding next;
    next.SetQuery(query);
    Found = std::move(next);
    Refind();
}

void TSession::Empty()
{
    Changing();
    Changed.Detach(Store, LevelOnView);
    LevelOnView = false;
    Store.Clear();
    Refind();
}

void TSession::LoadFile(TLevelFile file, const std::string &path)
{
    Changing();
    TWatchedLoad watched(nullptr, Watcher);
    LoadLevelFile(Store, file, path, watched.Sink());
    watched.Whole();
}

void TSession::Opened(const TLevelPaths &paths)
{
    Changed.Reset(Store.SegmentCount);
    Changed.Update(Store);
    OtherBase.reset();
    Files = paths;
    LevelOnView = true;
    Refind();
}

void TSession::Open(const TLevelPaths &paths)
{
    Empty();
    TWatchedLoad watched(nullptr, Watcher);
    LoadLevel(Store, paths, watched.Sink());
    watched.Whole();
    Opened(paths);
}

void TSession::Adopt(TMapStore &&level, const TLevelPaths &paths)
{
    Empty();
    Store = std::move(level);
    Opened(paths);
}

TSession::TReloaded TSession::Reload()
{
    return Files ? Reload(*Files) : TReloaded{};
}

TSession::TReloaded TSession::Reload(const TLevelPaths &paths)
{
    Changing();
    if (!LevelOnView) {
        Store.Clear(); // what a cancelled or failed load left is not on view: free it first
        return ReloadWhole(paths);
    }
    // Of another size, the files are read into a store of their own. Where the segment map
    // does not tell, the load in place below says what is wrong with it.
    std::optional<std::uint32_t> count;
    try {
        count = SegmentMapCount(paths.SegmentMap);
    } catch (const std::bad_alloc &) {
        throw EMapError(ShortOfMemory(Store.SegmentCount));
    } catch (const std::exception &) {
    }
    if (count && *count != Store.SegmentCount)
        return ReloadWhole(paths);
    // Of the same size, into the store on view: no second store, and a failure puts back
    // what was written.
    try {
        TMapStore counts;
        TReloadInPlace reload = Changed.ReloadingInPlace(Store, counts);
        TWatchedLoad watched(&reload, Watcher, &Store);
        LoadLevel(counts, paths, watched.Sink(false));
        // Listed before the load counts as whole, where running short puts it all back.
        Changed.Update(Store);
        watched.Whole();
        reload.Commit();
    } catch (const std::bad_alloc &) {
        // What the reload kept for the base and for putting things back is given up,
        // and everything it wrote was put back.
        ReturnFreeMemory();
        throw EMapError(ShortOfMemory(Store.SegmentCount));
    }
    ReturnFreeMemory(); // the records kept only for putting things back
    Changed.Restarted.clear();
    Refind();
    return {};
}

TSession::TReloaded TSession::ReloadWhole(const TLevelPaths &paths)
{
    TMapStore fresh;
    fresh.ReservedBytes = LevelOnView ? StoreBytes(Store.SegmentCount) : 0;
    TChangeBase::TAbsorber absorber = Changed.Absorbing(Store, fresh);
    TWatchedLoad watched(LevelOnView ? &absorber : nullptr, Watcher);
    LoadLevel(fresh, paths, watched.Sink());
    watched.Whole();
    fresh.ReservedBytes = 0;
    TReloaded reloaded;
    if (LevelOnView) {
        absorber.Finish(); // of another size, the level is its own base from now on
        Changed.Restarted.clear();
        if (fresh.SegmentCount != Store.SegmentCount) {
            Changed.SayResized(fresh.SegmentCount);
            reloaded.BaseKept = false;
            reloaded.Resized = true;
        }
    } else {
        reloaded.BaseKept = Changed.Reattach(fresh);
    }
    if (!reloaded.BaseKept)
        OtherBase.reset();
    TMapStore old = std::exchange(Store, std::move(fresh));
    old.Clear();
    LevelOnView = true;
    Changed.Update(Store);
    Refind();
    return reloaded;
}

void TSession::CompareWith(const TLevelPaths &base)
{
    if (!LevelOnView)
        return;
    TMapStore other;
    other.ReservedBytes = StoreBytes(Store.SegmentCount); // the level on view is held meanwhile
    try {
        LoadLevel(other, base);
    } catch (const ELevelError &e) {
        // Said as the base's, or it reads as if the level on view had failed.
        throw ELevelError(e.File,
                          "The base to compare with does not load: " + std::string(e.what()),
                          e.CountRead);
    }
    TakeBase(other);
    const std::string folder = FolderOf(base.SegmentMap);
    if (Files && FolderOf(Files->SegmentMap) == folder)
        OtherBase.reset();
    else
        OtherBase = folder;
}

void TSession::TakeBase(const TMapStore &base)
{
    if (!LevelOnView)
        return;
    Changed.Rebase(base, Store);
    Refind();
}
