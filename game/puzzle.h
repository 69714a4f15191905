#pragma once
// The puzzle on the table: groups of joined pieces held in a container, each
// group holding its pieces in a container of the same kind.
#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

#include "game/puzzle_piece.h"
#include "game/puzzle_state.h"
#include "misc/geometry.h"
#include "misc/ref_counted.h"

namespace kesta {

class CCompositePuzzlePiece;
typedef boost::intrusive_ptr<CPuzzlePiece> CPuzzlePiecePtr;
typedef boost::intrusive_ptr<CCompositePuzzlePiece> CCompositePuzzlePiecePtr;

// Elements in insertion order with their grid box cached: the play code asks
// for it on every mouse move and frame, so it is recomputed only when dirty.
template <class T>
class CPuzzlePieceContainer : public velm::misc::CRefCountedObj {
public:
    typedef std::vector<T> ElementsT;

    CPuzzlePieceContainer() {}
    CPuzzlePieceContainer(const CPuzzlePieceContainer& other);
    CPuzzlePieceContainer& operator=(const CPuzzlePieceContainer&) = delete;
    ~CPuzzlePieceContainer() override;

    void Add(const T& element);
    // Removes the first element that is the same object; nothing when absent.
    void Remove(const T& element);
    // index < GetCount().
    T GetAt(unsigned index) const { return m_elements[index]; }
    unsigned GetCount() const { return unsigned(m_elements.size()); }
    const ElementsT& GetElements() const { return m_elements; }

    virtual void Clear();
    virtual bool SetDirty();

    // The box of cells the elements cover, in grid cells.
    velm::misc::Vector<int> GetGridOrigin() const;
    velm::misc::Vector<int> GetGridSize() const;

protected:
    ElementsT m_elements;
    mutable velm::misc::Vector<int> m_gridSize;
    mutable velm::misc::Vector<int> m_gridOrigin;
    mutable velm::misc::Vector<float> m_pixelSize;
    mutable velm::misc::Vector<float> m_pixelOrigin;
    mutable bool m_gridSizeDirty = true;
    mutable bool m_gridOriginDirty = true;
    mutable bool m_pixelSizeDirty = true;
    mutable bool m_pixelOriginDirty = true;
};

typedef CPuzzlePieceContainer<CPuzzlePiecePtr> CPieceContainer;
typedef CPuzzlePieceContainer<CCompositePuzzlePiecePtr> CCompositeContainer;

// A group of joined pieces lying on the table.
class CCompositePuzzlePiece : public CPieceContainer {
public:
    CCompositePuzzlePiece();

    bool SetDirty() override;

    // Picture coordinates of the group's images.
    velm::misc::Vector<float> GetOrigin() const;
    velm::misc::Vector<float> GetSize() const;

    // Null when no piece of the group lies in that cell.
    CPuzzlePiecePtr FindPiece(int column, int row) const;
    // Group coordinates ((0, 0) at GetOrigin()): on an opaque pixel of a piece.
    bool HitTest(int x, int y) const;

    int GetAngleNumber() const { return m_angleNumber; }
    void SetAngleNumber(int angle) { m_angleNumber = angle; }
    int GetLayer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }
    const velm::misc::Vector<int>& GetPosition() const { return m_position; }
    void SetPosition(const velm::misc::Vector<int>& position) { m_position = position; }
    const std::wstring& GetOwnerId() const { return m_ownerId; }
    void SetOwnerId(const std::wstring& id) { m_ownerId = id; }
    int GetFlags() const { return m_flags; }
    void SetFlags(int flags) { m_flags = flags; }

    // Group coordinates: true when the rectangle holds the whole group, or when a
    // piece has an opaque pixel inside it.
    bool IsOpaqueInRect(int x, int y, int width, int height) const;
    // The pieces with a side that no piece of the group covers; rebuilt when dirty.
    void UpdateEdgePieces() const;
    const boost::intrusive_ptr<CPieceContainer>& GetEdgePieces() const;
    // The average colour of the pieces weighted by their opaque pixels, and the
    // pixel count; computed when dirty. No pixels give the plain average.
    const velm::graphics::Color& GetColor() const;
    void SetColor(const velm::graphics::Color& color) { m_color = color; }
    int GetArea() const;
    void SetArea(int area) { m_area = area; }
    bool IsEdgePiecesDirty() const { return m_edgePiecesDirty; }
    void SetEdgePiecesDirty(bool dirty) { m_edgePiecesDirty = dirty; }
    bool IsColorDirty() const { return m_colorDirty; }
    void SetColorDirty(bool dirty) { m_colorDirty = dirty; }
    bool IsAreaDirty() const { return m_areaDirty; }
    void SetAreaDirty(bool dirty) { m_areaDirty = dirty; }

private:
    int m_angleNumber = 0;
    int m_layer = 0;
    mutable bool m_edgePiecesDirty = true;
    mutable bool m_colorDirty = true;
    mutable bool m_areaDirty = true;
    mutable boost::intrusive_ptr<CPieceContainer> m_edgePieces;
    velm::misc::Vector<int> m_position;
    mutable velm::graphics::Color m_color;
    mutable int m_area = 0;
    std::wstring m_ownerId;
    int m_flags = 0;
};

class CPuzzle : public CCompositeContainer {
public:
    // Reads a puzzle description file (path relative to the working directory).
    explicit CPuzzle(const std::wstring& descriptionPath);
    // A puzzle around the state, or around a clone of it; no groups, no file names.
    CPuzzle(const CPuzzleStatePtr& state, bool clone);
    // Writes the layout and stamps the play date unless they were kept (the date
    // only when there were groups), then lets go.
    ~CPuzzle() override;

    boost::intrusive_ptr<CPuzzle> Clone() const;
    // Stamps the last play date when there are groups and the game was not kept,
    // then releases them.
    void Clear() override;

    CPuzzleStatePtr GetState() const { return m_state; }
    const std::wstring& GetDescriptionPath() const { return m_descriptionPath; }
    const std::wstring& GetPictureFile() const { return m_pictureFile; }
    const std::wstring& GetThumbnailFile() const { return m_thumbnailFile; }

    // The smallest x and y of the groups' origins, and the picture's pixel size
    // (the groups' extent from there); (0, 0) without groups.
    velm::misc::Vector<float> GetOrigin() const;
    velm::misc::Vector<float> GetSize() const;

    // The first group whose grid origin is the cell, or null.
    CCompositePuzzlePiecePtr FindComposite(int column, int row) const;

    // Writes the description file when the game settings allow it.
    void SaveDescription() const;
    // Regroups and places freshly cut one-piece groups from the layout file.
    // Every piece the file does not place stays in the puzzle as a one-piece
    // group, listed in `unplaced` (when given) for the caller to lay out. False
    // when there is no file to read (a file that cannot be read is kept aside
    // as "<name>.bad"): then the groups stay as cut.
    bool LoadLayout(std::vector<CCompositePuzzlePiecePtr>* unplaced = nullptr);
    // Writes the layout file when a piece has been joined.
    void SaveLayout() const;
    // Leaving the table: stamps the last play date (when there are groups) and
    // writes the layout, as the release would, so that the menu built next shows
    // and saves them; the release then writes neither again.
    void KeepLayout();
    // Kept: the table that played it wrote the layout and the date on leaving, and
    // releasing the puzzle writes nothing over what a later game of it may have written.
    void SetLayoutKept(bool kept) { m_layoutKept = kept; }

    // The thumbnail file name a picture file gets when its description names none.
    static std::wstring ThumbnailFileFor(const std::wstring& pictureFile);

private:
    // The layout file of this puzzle in the current profile; false (logged) without one.
    bool GetLayoutPath(std::wstring& path) const;

    CPuzzleStatePtr m_state;
    std::wstring m_descriptionPath;
    std::wstring m_pictureFile;
    std::wstring m_thumbnailFile;
    bool m_layoutKept = false;
};

typedef boost::intrusive_ptr<CPuzzle> CPuzzlePtr;

} // namespace kesta
