#pragma once
// An undo manager over QUndoStack with the platform's recording model:
// operations register their inverse as an action (registerUndo); the actions
// registered together form one undo group, the step that undo and redo take.
// While a group is undone, the actions that the undone operations register in
// turn become that group's redo, and redoing registers the undo again.
//
// Groups: beginUndoGrouping/endUndoGrouping make one explicitly; an action
// registered outside an explicit group opens an implicit group that ends when
// undo or redo is asked for, when an explicit group begins, or when the event
// loop next runs (as the platform groups by event).
//
// An action names the object it works on (its target); an object that goes
// away removes its actions (removeAllActionsWithTarget), so no action runs
// on a freed object.
#include "framework/VeskExport.h"

#include <QString>
#include <functional>
#include <memory>

class QUndoStack;

class VESK_EXPORT NSUndoManager {
public:
    NSUndoManager();
    ~NSUndoManager();
    NSUndoManager(const NSUndoManager&) = delete;
    NSUndoManager& operator=(const NSUndoManager&) = delete;

    void registerUndo(const void* target, std::function<void()> action);
    void setActionName(const QString& name);

    void beginUndoGrouping();
    void endUndoGrouping();
    // Ends the implicit group, if one is open.
    void closeImplicitGroup();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    bool isUndoing() const;
    bool isRedoing() const;
    QString undoActionName() const;
    QString redoActionName() const;
    // Number of completed groups on the undo side.
    int undoCount() const;

    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);
    // Every live undo manager forgets the target's actions.
    static void removeAllActionsWithTargetEverywhere(const void* target);

    QUndoStack* stack() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};
