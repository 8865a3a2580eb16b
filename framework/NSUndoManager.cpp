/*
 * Records closures that reverse an edit and replays them as undo and redo steps. In normal mode
 * registerUndo adds a closure to the open group; during a replay it adds it to the opposite list
 * of the group being replayed. Closing a group pushes it on the QUndoStack, which later calls the
 * group's undo and redo, and both hand their lists to Impl::replay. Two process-wide sets, of live
 * managers and of known targets, let an object that goes away be cleared out of each manager.
 */
#include "framework/NSUndoManager.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <set>
#include <unordered_set>
#include <vector>

namespace {

struct Action {
    const void* target;
    std::function<void()> run;
};

std::set<NSUndoManager::Impl*>& liveManagers() {
    static std::set<NSUndoManager::Impl*> managers;
    return managers;
}

// Every target that actions were registered for (and that has not gone away
// since), so that an object without actions goes away at no cost.
std::unordered_set<const void*>& knownTargets() {
    static std::unordered_set<const void*> targets;
    return targets;
}

void dropTarget(std::vector<Action>& actions, const void* target) {
    std::erase_if(actions, [target](const Action& a) { return a.target == target; });
}

} // namespace

// One step on the stack. Its two lists trade places: replaying one empties it and fills the other
// with the inverses registered meanwhile.
class UndoGroup : public QUndoCommand {
public:
    explicit UndoGroup(NSUndoManager::Impl* d) : d_(d) {}
    void undo() override;
    void redo() override;
    std::vector<Action> undoActions, redoActions;

private:
    NSUndoManager::Impl* d_;
    bool pushed_ = false;
};

struct NSUndoManager::Impl {
    QUndoStack stack;
    QObject guard;
    UndoGroup* open = nullptr; // being collected, not yet on the stack
    int explicitDepth = 0;
    enum Mode { Normal, Undoing, Redoing } mode = Normal;
    UndoGroup* replaying = nullptr;

    void openGroup() {
        if (open) return;
        open = new UndoGroup(this);
        // With guard as its context, the timer call is dropped if the Impl is destroyed first. The
        // depth is tested again when it fires, because an explicit group may have begun since.
        if (explicitDepth == 0 && QCoreApplication::instance())
            QTimer::singleShot(0, &guard, [this] {
                if (explicitDepth == 0) closeGroup();
            });
    }
    void closeGroup() {
        UndoGroup* g = open;
        open = nullptr;
        if (!g) return;
        // A group that got a name but no actions is dropped: pushing it would add an empty step
        // and clear the redo side.
        if (g->undoActions.empty()) {
            delete g;
            return;
        }
        stack.push(g); // QUndoStack runs redo() once on push: the group skips it
    }
    void replay(UndoGroup* g, Mode m, std::vector<Action>& run, std::vector<Action>& record) {
        const Mode savedMode = mode;
        UndoGroup* savedGroup = replaying;
        mode = m;
        replaying = g;
        // The list is moved out before it runs, so the actions can register new ones without
        // disturbing the loop. Running backwards undoes the latest change first: A, B registered
        // means B, A undone, and the inverses recorded in that order replay as A, B on redo.
        std::vector<Action> actions = std::move(run);
        run.clear();
        record.clear();
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) it->run();
        mode = savedMode;
        replaying = savedGroup;
    }
};

void UndoGroup::undo() { d_->replay(this, NSUndoManager::Impl::Undoing, undoActions, redoActions); }
void UndoGroup::redo() {
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    d_->replay(this, NSUndoManager::Impl::Redoing, redoActions, undoActions);
}

NSUndoManager::NSUndoManager() : d_(std::make_unique<Impl>()) {
    // For QUndoStack a limit of 0 means that no old steps are discarded.
    d_->stack.setUndoLimit(0);
    liveManagers().insert(d_.get());
}

NSUndoManager::~NSUndoManager() {
    liveManagers().erase(d_.get());
    // The open group is not on the stack yet, so the stack's destructor would not free it.
    delete d_->open;
}

void NSUndoManager::registerUndo(const void* target, std::function<void()> action) {
    knownTargets().insert(target);
    Action a{target, std::move(action)};
    switch (d_->mode) {
    case Impl::Undoing: d_->replaying->redoActions.push_back(std::move(a)); break;
    case Impl::Redoing: d_->replaying->undoActions.push_back(std::move(a)); break;
    case Impl::Normal:
        d_->openGroup();
        d_->open->undoActions.push_back(std::move(a));
        break;
    }
}

void NSUndoManager::setActionName(const QString& name) {
    if (d_->mode != Impl::Normal) {
        // During a replay the name goes to the group being replayed, so no new group is opened.
        d_->replaying->setText(name);
        return;
    }
    d_->openGroup();
    d_->open->setText(name);
}

void NSUndoManager::beginUndoGrouping() {
    // Pending implicit actions become a step of their own. A nested begin only raises the depth,
    // and its actions join the outer group.
    if (d_->explicitDepth == 0) d_->closeGroup();
    ++d_->explicitDepth;
    d_->openGroup();
}

void NSUndoManager::endUndoGrouping() {
    if (d_->explicitDepth == 0) return;
    if (--d_->explicitDepth == 0) d_->closeGroup();
}

void NSUndoManager::closeImplicitGroup() {
    if (d_->explicitDepth == 0) d_->closeGroup();
}

bool NSUndoManager::canUndo() const { return d_->stack.canUndo() || (d_->open && !d_->open->undoActions.empty()); }
bool NSUndoManager::canRedo() const { return d_->stack.canRedo(); }

void NSUndoManager::undo() {
    // An action that calls undo or redo while it is being replayed has no effect.
    if (d_->mode != Impl::Normal) return;
    closeImplicitGroup();
    d_->stack.undo();
}

void NSUndoManager::redo() {
    if (d_->mode != Impl::Normal) return;
    closeImplicitGroup();
    d_->stack.redo();
}

bool NSUndoManager::isUndoing() const { return d_->mode == Impl::Undoing; }
bool NSUndoManager::isRedoing() const { return d_->mode == Impl::Redoing; }
QString NSUndoManager::undoActionName() const {
    if (d_->open && !d_->open->undoActions.empty()) return d_->open->text();
    return d_->stack.undoText();
}
QString NSUndoManager::redoActionName() const { return d_->stack.redoText(); }
int NSUndoManager::undoCount() const { return d_->stack.index(); }

void NSUndoManager::removeAllActions() {
    delete d_->open;
    d_->open = nullptr;
    d_->stack.clear();
}

namespace {
void dropTargetFrom(NSUndoManager::Impl* d, const void* target);
} // namespace

void NSUndoManager::removeAllActionsWithTarget(const void* target) { dropTargetFrom(d_.get(), target); }

void NSUndoManager::removeAllActionsWithTargetEverywhere(const void* target) {
    // Only this call forgets a known target. removeAllActionsWithTarget leaves it in the set,
    // since other managers may still hold actions for it.
    if (knownTargets().erase(target) == 0) return;
    for (Impl* d : liveManagers()) dropTargetFrom(d, target);
}

namespace {
void dropTargetFrom(NSUndoManager::Impl* d, const void* target) {
    if (d->open) dropTarget(d->open->undoActions, target);
    for (int i = 0; i < d->stack.count(); ++i) {
        // The cast relies on the stack holding UndoGroup commands only, so callers of stack() must
        // not push other kinds.
        auto* g = const_cast<UndoGroup*>(static_cast<const UndoGroup*>(d->stack.command(i)));
        dropTarget(g->undoActions, target);
        dropTarget(g->redoActions, target);
    }
}
} // namespace

QUndoStack* NSUndoManager::stack() const { return &d_->stack; }
