#pragma once

class VTRLDiskImage;

// Receives a disk image's progress. Messages arrive synchronously on the thread that
// called the disk image's operation, and only while a delegate is set; a delegate
// answers every one of them.
class VTRLDiskImageDelegate
{
public:
    virtual ~VTRLDiskImageDelegate() = default;
    virtual void diskImageDidCreateSparseImage(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidMountSparseImage(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidCompress(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidUnmountSparseImage(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidCopyFilesToSparseImage(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidExtractFiles(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidMount(VTRLDiskImage* diskImage) = 0;
    virtual void diskImageDidUnmount(VTRLDiskImage* diskImage) = 0;
};
