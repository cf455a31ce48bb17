#pragma once

// A pane whose deletions move the files to the Trash while moveFilesToTrash is on (as it is
// after creation) and delete them outright while it is off. The clean-up pane turns it off
// for the panes it shows in its overlay, which it makes through the pane registry and knows
// only by this face.
class VTRLTrashMovingPane
{
public:
    virtual bool moveFilesToTrash() const = 0;
    virtual void setMoveFilesToTrash(bool move) = 0;

protected:
    ~VTRLTrashMovingPane() = default;
};
