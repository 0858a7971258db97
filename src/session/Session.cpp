#include "Session.h"

#include "PathParts.h"

#include <utility>

void TSession::Empty()
{
    Changes.Detach(Store, LevelOnView);
    LevelOnView = false;
    Store.Clear();
}

void TSession::LoadFile(TLevelFile file, const std::string &path)
{
    LoadLevelFile(Store, file, path);
}

void TSession::Opened(const TLevelPaths &paths)
{
    Changes.Reset(Store.SegmentCount);
    Changes.Update(Store);
    OtherBase.reset();
    Files = paths;
    LevelOnView = true;
}

void TSession::Open(const TLevelPaths &paths)
{
    Empty();
    LoadLevel(Store, paths);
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
    if (LevelOnView) {
        // Of the same size, into the store on view: no second store, and a failure puts
        // back what was written.
        TMapStore counts;
        TReloadInPlace reload = Changes.ReloadingInPlace(Store, counts);
        try {
            LoadLevel(counts, paths, {&reload, false});
            reload.Commit();
            Changes.Restarted.clear();
            Changes.Update(Store);
            return {};
        } catch (const TReloadInPlace::EOtherSize &) {
            // Nothing was written: read into a store of its own, as below.
        }
    } else {
        Store.Clear(); // what a cancelled or failed load left is not on view: free it first
    }
    TMapStore fresh;
    fresh.ReservedBytes = LevelOnView ? StoreBytes(Store.SegmentCount) : 0;
    TChangeBase::TAbsorber absorber = Changes.Absorbing(Store, fresh);
    LoadLevel(fresh, paths, {LevelOnView ? &absorber : nullptr});
    fresh.ReservedBytes = 0;
    TReloaded reloaded;
    if (LevelOnView) {
        absorber.Finish(); // of another size, the level is its own base from now on
        Changes.Restarted.clear();
        if (fresh.SegmentCount != Store.SegmentCount) {
            Changes.SayResized(fresh.SegmentCount);
            reloaded.BaseKept = false;
        }
    } else {
        reloaded.BaseKept = Changes.Reattach(fresh);
    }
    if (!reloaded.BaseKept)
        OtherBase.reset();
    TMapStore old = std::exchange(Store, std::move(fresh));
    old.Clear();
    LevelOnView = true;
    Changes.Update(Store);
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
    Changes.Rebase(other, Store);
    const std::string folder = FolderOf(base.SegmentMap);
    if (Files && FolderOf(Files->SegmentMap) == folder)
        OtherBase.reset();
    else
        OtherBase = folder;
}
