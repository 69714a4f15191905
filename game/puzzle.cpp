/*
 * Keeps the puzzle on the table as a container of groups, each group a container of pieces. Both
 * levels cache their grid box and pixel box until an Add, Remove or Clear marks them dirty through
 * the virtual SetDirty. CPuzzle reads its picture name, thumbnail name and state from a
 * description file, and can write that file back with its resource groups in the same order. The
 * arrangement of groups goes to and comes from a layout file kept per profile. The destructor
 * writes it and stamps the play date unless KeepLayout or SetLayoutKept came first, and LoadLayout
 * takes freshly cut groups apart and regroups them.
 */
#include "game/puzzle.h"

#include "graphics/resource_manager.h"
#include "core/settings.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/player_files.h"
#include "game/repository.h"
#include "misc/utils.h"
#include "misc/xml_writer.h"

namespace kesta {

using velm::core::CLogClient;
using velm::core::CSettingsGroup;
using velm::misc::CXmlElement;
using velm::misc::CXmlWriter;
using velm::misc::ToXmlUtf8;
using velm::misc::ValueToString;
using velm::misc::Vector;

namespace {
// The cells an element covers: a piece its own cell, a group its grid box.
void CellBox(const CPuzzlePiecePtr& piece, Vector<int>& origin, Vector<int>& size) {
    origin = Vector<int>(piece->GetColumn(), piece->GetRow());
    size = Vector<int>(1, 1);
}
void CellBox(const CCompositePuzzlePiecePtr& group, Vector<int>& origin, Vector<int>& size) {
    origin = group->GetGridOrigin();
    size = group->GetGridSize();
}

// The box is half-open: origin (3,2) with size (2,1) holds columns 3 and 4 of row 2 only, and
// column 5 lies outside.
bool InGridBox(const Vector<int>& origin, const Vector<int>& size, int column, int row) {
    return column >= origin.X && column < origin.X + size.X && row >= origin.Y && row < origin.Y + size.Y;
}

// Matches a group only by its grid origin, which is its least column and least row. With one-piece
// groups this finds the group of that cell. The box test rejects cells outside every group before
// the scan.
CCompositePuzzlePiecePtr FindCompositeIn(const CCompositeContainer& groups, int column, int row) {
    if (!InGridBox(groups.GetGridOrigin(), groups.GetGridSize(), column, row)) return nullptr;
    for (const CCompositePuzzlePiecePtr& g : groups.GetElements()) {
        Vector<int> origin = g->GetGridOrigin();
        if (origin.X == column && origin.Y == row) return g;
    }
    return nullptr;
}

// Description paths are relative to the working directory the game started in;
// the file is written back where it was read.
std::wstring DescriptionFile(const std::wstring& path) {
    return GetWorkingDirectory().empty() ? path : velm::misc::AppendPath(GetWorkingDirectory(), path);
}

// Writes one resources group holding a single one-frame image. The constructor reads these back by
// position: the first group's image is the picture and the next group's image is the thumbnail.
void WriteImageGroup(CXmlElement& resources, bool onDemand, const std::wstring& id, const std::wstring& file) {
    CXmlElement group(resources, "group");
    if (onDemand) group.Attr("flags", "load_on_demand");
    CXmlElement image(group, "image");
    image.Attr("id", ToXmlUtf8(id).c_str());
    image.Attr("file", ToXmlUtf8(file).c_str());
    image.Attr("anim_type", "none");
    image.Attr("cols", "1");
    image.Attr("rows", "1");
    image.Attr("frame_delay", "100");
    image.Attr("frame_map", "");
    image.Flush();
    group.Flush();
}
} // namespace

// ---------------------------------------------------------------- container

template <class T>
CPuzzlePieceContainer<T>::CPuzzlePieceContainer(const CPuzzlePieceContainer& o)
    : velm::misc::CRefCountedObj(), m_elements(o.m_elements), m_gridSize(o.m_gridSize),
      m_gridOrigin(o.m_gridOrigin), m_pixelSize(o.m_pixelSize), m_pixelOrigin(o.m_pixelOrigin),
      m_gridSizeDirty(o.m_gridSizeDirty), m_gridOriginDirty(o.m_gridOriginDirty),
      m_pixelSizeDirty(o.m_pixelSizeDirty), m_pixelOriginDirty(o.m_pixelOriginDirty) {}

template <class T>
CPuzzlePieceContainer<T>::~CPuzzlePieceContainer() {}

template <class T>
void CPuzzlePieceContainer<T>::Add(const T& element) {
    m_elements.push_back(element);
    // SetDirty is virtual, so adding to a group also drops its edge, colour and area caches.
    SetDirty();
}

template <class T>
void CPuzzlePieceContainer<T>::Remove(const T& element) {
    // Compares raw pointers, so only that very object is removed, and only its first occurrence.
    // An absent element leaves the caches valid.
    for (auto it = m_elements.begin(); it != m_elements.end(); ++it) {
        if (it->get() == element.get()) {
            m_elements.erase(it);
            SetDirty();
            return;
        }
    }
}

template <class T>
void CPuzzlePieceContainer<T>::Clear() {
    m_elements.clear();
    SetDirty();
}

template <class T>
bool CPuzzlePieceContainer<T>::SetDirty() {
    // All four caches go stale together. The group override calls this before marking its own
    // caches.
    m_gridSizeDirty = m_gridOriginDirty = m_pixelSizeDirty = m_pixelOriginDirty = true;
    return true;
}

template <class T>
Vector<int> CPuzzlePieceContainer<T>::GetGridOrigin() const {
    if (m_gridOriginDirty) {
        Vector<int> origin, size;
        // Seeds from the first element's cell box, so the minimum comes from real cells. Without
        // elements the default-constructed vector is cached.
        if (!m_elements.empty()) CellBox(m_elements.front(), origin, size);
        Vector<int> least = origin;
        for (const T& e : m_elements) {
            CellBox(e, origin, size);
            if (origin.X < least.X) least.X = origin.X;
            if (origin.Y < least.Y) least.Y = origin.Y;
        }
        m_gridOrigin = least;
        m_gridOriginDirty = false;
    }
    return m_gridOrigin;
}

template <class T>
Vector<int> CPuzzlePieceContainer<T>::GetGridSize() const {
    if (m_gridSizeDirty) {
        Vector<int> origin, size;
        if (!m_elements.empty()) CellBox(m_elements.front(), origin, size);
        Vector<int> corner = origin;
        for (const T& e : m_elements) {
            CellBox(e, origin, size);
            // The corner is one past the far cell. Example: pieces at (3,2) and (4,2) give corner
            // (5,3) and origin (3,2), so the size is (2,1).
            if (origin.X + size.X > corner.X) corner.X = origin.X + size.X;
            if (origin.Y + size.Y > corner.Y) corner.Y = origin.Y + size.Y;
        }
        // GetGridOrigin refreshes its own cache when stale, so the size always matches the origin
        // callers get.
        Vector<int> least = GetGridOrigin();
        m_gridSize = Vector<int>(corner.X - least.X, corner.Y - least.Y);
        m_gridSizeDirty = false;
    }
    return m_gridSize;
}

// Explicit instantiations let code in other files use the container with these two element types,
// whose member definitions live only here.
template class CPuzzlePieceContainer<CPuzzlePiecePtr>;
template class CPuzzlePieceContainer<CCompositePuzzlePiecePtr>;

// ---------------------------------------------------------------- group

CCompositePuzzlePiece::CCompositePuzzlePiece() : m_edgePieces(new CPieceContainer) {}

// Reached from the base Add, Remove and Clear through the virtual call, so any change of
// membership also invalidates edge pieces, colour and area.
bool CCompositePuzzlePiece::SetDirty() {
    CPieceContainer::SetDirty();
    m_edgePiecesDirty = m_colorDirty = m_areaDirty = true;
    return true;
}

Vector<float> CCompositePuzzlePiece::GetOrigin() const {
    if (m_pixelOriginDirty) {
        Vector<float> least;
        // Picture coordinates: the least x and y of the pieces' positions, seeded from the first
        // piece.
        if (!m_elements.empty()) least = m_elements.front()->GetPosition();
        for (const CPuzzlePiecePtr& p : m_elements) {
            const Vector<float>& at = p->GetPosition();
            if (at.X < least.X) least.X = at.X;
            if (at.Y < least.Y) least.Y = at.Y;
        }
        m_pixelOrigin = least;
        m_pixelOriginDirty = false;
    }
    return m_pixelOrigin;
}

Vector<float> CCompositePuzzlePiece::GetSize() const {
    if (m_pixelSizeDirty) {
        Vector<float> corner;
        if (!m_elements.empty()) corner = m_elements.front()->GetPosition();
        for (const CPuzzlePiecePtr& p : m_elements) {
            const Vector<float>& at = p->GetPosition();
            Vector<int> size = p->GetSize();
            // A piece ends at its position plus its image size, and the group size is the furthest
            // end minus GetOrigin. Example: pieces at (0,0) and (50,0), each 60x40, give (110,40).
            float right = at.X + float(size.X), bottom = at.Y + float(size.Y);
            if (right > corner.X) corner.X = right;
            if (bottom > corner.Y) corner.Y = bottom;
        }
        Vector<float> least = GetOrigin();
        m_pixelSize = Vector<float>(corner.X - least.X, corner.Y - least.Y);
        m_pixelSizeDirty = false;
    }
    return m_pixelSize;
}

CPuzzlePiecePtr CCompositePuzzlePiece::FindPiece(int column, int row) const {
    // The grid box test is a quick reject before the linear scan of pieces.
    if (!InGridBox(GetGridOrigin(), GetGridSize(), column, row)) return nullptr;
    for (const CPuzzlePiecePtr& p : m_elements)
        if (p->GetColumn() == column && p->GetRow() == row) return p;
    return nullptr;
}

bool CCompositePuzzlePiece::HitTest(int x, int y) const {
    Vector<float> size = GetSize();
    // x and y are relative to GetOrigin, so the box check runs from (0,0). Adding the origin gives
    // the picture coordinates each piece's HitTest takes, truncated to int.
    if (!velm::misc::Rect<float>(0.0f, 0.0f, size.X, size.Y).IsContains(x, y)) return false;
    Vector<float> origin = GetOrigin();
    const int px = int(origin.X + float(x));
    const int py = int(origin.Y + float(y));
    for (const CPuzzlePiecePtr& p : m_elements)
        if (p->HitTest(px, py)) return true;
    return false;
}

bool CCompositePuzzlePiece::IsOpaqueInRect(int x, int y, int width, int height) const {
    if (m_elements.empty()) return false;
    const Vector<float> size = GetSize();
    // A rectangle that starts before the group on both axes and ends past it on both holds the
    // whole group, which counts as opaque without reading pixels.
    if (x < 0 && y < 0 && float(x) + float(width) > size.X && float(y) + float(height) > size.Y) return true;
    const Vector<float> origin = GetOrigin();
    // Shifted to picture coordinates as in HitTest; width and height pass through unchanged.
    const int left = int(origin.X + float(x)), top = int(origin.Y + float(y));
    for (const CPuzzlePiecePtr& p : m_elements)
        if (p->IsOpaqueInRect(left, top, width, height)) return true;
    return false;
}

void CCompositePuzzlePiece::UpdateEdgePieces() const {
    if (!m_edgePiecesDirty) return;
    m_edgePieces->Clear();
    for (const CPuzzlePiecePtr& p : m_elements) {
        const int c = p->GetColumn(), r = p->GetRow();
        // A piece is on the edge when any of its four neighbouring cells holds no piece of this
        // group, so in a 2x1 group both pieces qualify.
        if (!FindPiece(c, r + 1) || !FindPiece(c + 1, r) || !FindPiece(c - 1, r) || !FindPiece(c, r - 1))
            m_edgePieces->Add(p);
    }
    m_edgePiecesDirty = false;
}

// Refreshes the edge set first, so callers see it for the current membership.
const boost::intrusive_ptr<CPieceContainer>& CCompositePuzzlePiece::GetEdgePieces() const {
    UpdateEdgePieces();
    return m_edgePieces;
}

int CCompositePuzzlePiece::GetArea() const {
    if (m_areaDirty) {
        unsigned sum = 0;
        for (const CPuzzlePiecePtr& p : m_elements) sum += unsigned(p->GetOpaquePixelCount());
        m_area = int(sum);
        m_areaDirty = false;
    }
    return m_area;
}

const velm::graphics::Color& CCompositePuzzlePiece::GetColor() const {
    if (m_colorDirty) {
        const unsigned pixels = unsigned(GetArea());
        std::uint32_t sums[4] = {0, 0, 0, 0};
        for (const CPuzzlePiecePtr& p : m_elements) {
            const velm::graphics::Color& c = p->GetAverageColor();
            // Without pixels every piece counts once.
            const std::uint32_t weight = pixels ? std::uint32_t(p->GetOpaquePixelCount()) : 1u;
            sums[0] += std::uint32_t(c.Red) * weight;
            sums[1] += std::uint32_t(c.Green) * weight;
            sums[2] += std::uint32_t(c.Blue) * weight;
            sums[3] += std::uint32_t(c.Alpha) * weight;
        }
        // With pixels the mean is weighted by opaque pixels; without them the divisor is the piece
        // count. Example: red 200 over 30 pixels and red 100 over 10 give (6000 + 1000) / 40 =
        // 175. With no pieces the previous colour stays.
        const double divisor = pixels ? double(pixels) : double(m_elements.size());
        if (divisor > 0)
            m_color = velm::graphics::Color(int(sums[0] / divisor), int(sums[1] / divisor), int(sums[2] / divisor),
                                            int(sums[3] / divisor));
        m_colorDirty = false;
    }
    return m_color;
}

// ---------------------------------------------------------------- puzzle

CPuzzle::CPuzzle(const std::wstring& descriptionPath) : m_descriptionPath(descriptionPath) {
    velm::core::CSettings tree;
    // DescriptionFile resolves the path against the working directory, and SaveDescription writes
    // to that same resolved path.
    tree.LoadXml(DescriptionFile(descriptionPath));
    if (const CSettingsGroup* resources = tree.GetChildRef(L"Resources", true)) {
        if (velm::core::CResourceManager* manager = GetResourceManager())
            manager->LoadResources(*resources);
        else
            GetGameLog().LogFormat(CLogClient::Warning, L"No resource manager: the pictures of %ls are not registered",
                                   descriptionPath.c_str());
        // Read by position: the first child group's first image gives the picture file, and the
        // next sibling group's first image gives the thumbnail. This is the order SaveDescription
        // writes.
        const CSettingsGroup& pictureGroup = resources->GetFirstChild();
        pictureGroup.GetFirstChild().ReadString(L"file", m_pictureFile);
        pictureGroup.GetNextSibling().GetFirstChild().ReadString(L"file", m_thumbnailFile);
    }
    // A description without a thumbnail name gets one derived from the picture file name.
    if (m_thumbnailFile.empty()) m_thumbnailFile = ThumbnailFileFor(m_pictureFile);
    m_state.reset(new CPuzzleState(tree.GetChild(L"Puzzle").GetChild(L"puzzle_state")));
    // A catalogue entry is never a started game: a layout name written into its
    // description would make it read and write another game's file.
    m_state->SetSaveFileName(std::wstring());
}

// A null state gets a new state built from the empty settings group. With clone set the puzzle
// holds its own copy; otherwise it shares the caller's state.
CPuzzle::CPuzzle(const CPuzzleStatePtr& state, bool clone) {
    if (!state)
        m_state.reset(new CPuzzleState(CSettingsGroup::GetEmpty()));
    else
        m_state = clone ? state->Clone() : state;
}

CPuzzle::~CPuzzle() {
    // The layout is written before Clear because SaveLayout writes nothing once there are no
    // groups. Clear then stamps the play date on the same kept condition.
    if (!m_layoutKept) SaveLayout();
    Clear();
    m_state.reset();
}

// Only the state is cloned: the copy has no groups and no description, picture or thumbnail names.
CPuzzlePtr CPuzzle::Clone() const { return CPuzzlePtr(new CPuzzle(m_state, true)); }

void CPuzzle::Clear() {
    // The date is stamped before the base Clear empties the groups, since the count decides
    // whether to stamp.
    if (GetCount() > 0 && !m_layoutKept) m_state->UpdateLastPlayDate();
    CCompositeContainer::Clear();
}

void CPuzzle::KeepLayout() {
    if (GetCount() > 0) m_state->UpdateLastPlayDate();
    // Setting m_layoutKept afterwards makes the destructor skip SaveLayout and makes Clear skip
    // the date.
    SaveLayout();
    m_layoutKept = true;
}

CCompositePuzzlePiecePtr CPuzzle::FindComposite(int column, int row) const {
    return FindCompositeIn(*this, column, row);
}

std::wstring CPuzzle::ThumbnailFileFor(const std::wstring& pictureFile) {
    if (pictureFile.empty()) return std::wstring();
    // The last four characters are taken as the extension with its dot (a.jpg:
    // a_small.jpg). A shorter name has no such extension: the suffix goes
    // before its last dot, or at the end.
    std::size_t split = pictureFile.size() - 4;
    // For names under four characters the subtraction above wraps, so split is recomputed here.
    // Examples: a.b becomes a_small.b, and ab becomes ab_small.
    if (pictureFile.size() < 4) {
        std::size_t dot = pictureFile.find_last_of(L'.');
        split = dot == std::wstring::npos ? pictureFile.size() : dot;
    }
    return pictureFile.substr(0, split) + L"_small" + pictureFile.substr(split);
}

void CPuzzle::SaveDescription() const {
    // Writes only for a puzzle read from a description, and only when the game setting
    // save_as_default is exactly the string true.
    if (m_descriptionPath.empty() || GetGameSettings().GetValue(L"save_as_default") != L"true") return;
    CXmlWriter writer(true);
    CXmlElement resources(writer, "Resources");
    // The picture group is marked load on demand and the thumbnail group is not.
    WriteImageGroup(resources, true, m_state->GetImageId(), m_pictureFile);
    WriteImageGroup(resources, false, m_state->GetThumbnailId(), m_thumbnailFile);
    resources.Flush();
    CXmlElement puzzle(writer, "Puzzle");
    m_state->Save(puzzle);
    puzzle.Flush();
    writer.SaveToFile(DescriptionFile(m_descriptionPath));
}

bool CPuzzle::GetLayoutPath(std::wstring& path) const {
    // The layout file belongs to the current profile; without a profile nothing is read or
    // written.
    CProfilePtr profile = GetCurrentProfile();
    if (!profile) {
        GetGameLog().LogFormat(CLogClient::Warning, L"No current profile: the piece layout \"%ls\" is not kept",
                               m_state->GetSaveFileName().c_str());
        return false;
    }
    return profile->GetLayoutPath(m_state->GetSaveFileName(), path);
}

void CPuzzle::SaveLayout() const {
    const CCutParameter& cut = m_state->GetCut();
    // 64-bit: the counts come from files and may be anything.
    const long long cells = (long long)cut.GetColumns() * cut.GetRows();
    // Skipped when the state names no save file, when there are no groups, or when the cut's
    // columns times rows equals the game state's PieceAmount.
    if (m_state->GetSaveFileName().empty() || GetCount() == 0 || cells == m_state->GetGameState().PieceAmount)
        return;
    std::wstring path;
    if (!GetLayoutPath(path)) return;

    CXmlWriter writer(true);
    CXmlElement root(writer, "puzzle");
    // Each group records its layer, position, quarter-turn number and owner, and each piece
    // records only its cell. LoadLayout rebuilds the groups from those cells.
    for (const CCompositePuzzlePiecePtr& g : m_elements) {
        CXmlElement group(root, "composite_puzzle_piece");
        group.Attr("layer", ValueToString(g->GetLayer()));
        group.Attr("offset", ValueToString(g->GetPosition()));
        group.Attr("angle_number", ValueToString(g->GetAngleNumber()));
        group.Attr("owner_id", ToXmlUtf8(g->GetOwnerId()).c_str());
        for (const CPuzzlePiecePtr& p : g->GetElements()) {
            CXmlElement piece(group, "piece");
            piece.Attr("offset_in_piece", ValueToString(Vector<int>(p->GetColumn(), p->GetRow())));
            piece.Flush();
        }
        group.Flush();
    }
    root.Flush();
    // A new profile may not have its puzzles folder yet.
    velm::misc::CreateFoldersForPath(path);
    SavePlayerFile(writer, path);
}

bool CPuzzle::LoadLayout(std::vector<CCompositePuzzlePiecePtr>* unplaced) {
    std::wstring path;
    if (!GetLayoutPath(path)) return false;
    velm::core::CSettings tree;
    const CSettingsGroup* layout = LoadPlayerFile(tree, path, L"puzzle");
    if (!layout) {
        // Missing, or unreadable and now kept aside: regrouping from half a
        // file would lose every piece it does not name.
        GetGameLog().LogFormat(CLogClient::Warning, L"No piece layout in \"%ls\"; the pieces stay as cut",
                               path.c_str());
        return false;
    }

    boost::intrusive_ptr<CCompositeContainer> cut(new CCompositeContainer);
    // Moves every group into cut by popping from the back, so cut holds them in reverse order and
    // the puzzle is empty while regrouping.
    while (GetCount() > 0) {
        CCompositePuzzlePiecePtr last = m_elements.back();
        cut->Add(last);
        Remove(last);
    }

    int skipped = 0;
    for (const velm::core::SettingsGroupPtrT& record : layout->GetChildren()) {
        CCompositePuzzlePiecePtr group;
        for (const velm::core::SettingsGroupPtrT& pieceRecord : record->GetChildren()) {
            Vector<int> cell = pieceRecord->GetIntVector(L"offset_in_piece");
            // Each freshly cut group holds one piece, so the group whose grid origin is the cell
            // holds that cell's piece.
            CCompositePuzzlePiecePtr source = FindCompositeIn(*cut, cell.X, cell.Y);
            if (!source) {
                // A cell named twice or outside the grid: nothing left to take.
                ++skipped;
                continue;
            }
            // The first usable cell of a record takes its source group whole as the new group.
            // Later cells move single pieces from their source groups into it.
            if (group) {
                CPuzzlePiecePtr piece = source->FindPiece(cell.X, cell.Y);
                if (!piece) {
                    ++skipped;
                    continue;
                }
                group->Add(piece);
                // Any other piece of that group stays to be laid out.
                source->Remove(piece);
                // A source that still holds pieces stays in cut; an emptied one is dropped from
                // it.
                if (source->GetCount() > 0) continue;
            } else {
                group = source;
            }
            cut->Remove(source);
        }
        // A record whose cells all failed yields no group and is dropped.
        if (!group) continue;
        group->SetPosition(record->GetIntVector(L"offset"));
        int angle = 0;
        record->ReadInt(L"angle_number", angle);
        // Quarter turns: a negative count turns the other way (-1 is 3).
        angle %= 4;
        // C++ % keeps the sign of the dividend, so 5 becomes 1 and -6 becomes 2.
        if (angle < 0) angle += 4;
        group->SetAngleNumber(angle);
        int layer = 0;
        record->ReadInt(L"layer", layer);
        group->SetLayer(layer);
        std::wstring owner;
        record->ReadString(L"owner_id", owner);
        group->SetOwnerId(owner);
        Add(group);
    }
    if (skipped)
        GetGameLog().LogFormat(CLogClient::Warning, L"Piece layout \"%ls\": %d piece records name no cell left; skipped",
                               path.c_str(), skipped);
    // The pieces the file does not place: back on the table, in the order cut.
    const CCompositeContainer::ElementsT left(cut->GetElements().rbegin(), cut->GetElements().rend());
    if (!left.empty())
        GetGameLog().LogFormat(CLogClient::Warning, L"Piece layout \"%ls\" does not place %u groups; they are laid out anew",
                               path.c_str(), unsigned(left.size()));
    for (const CCompositePuzzlePiecePtr& g : left) {
        // Each group laid out anew loses its owner, is added back, and is reported so the caller
        // can place it.
        g->SetOwnerId(std::wstring());
        Add(g);
        if (unplaced) unplaced->push_back(g);
    }
    // True even when records were skipped or groups left unplaced; only the warnings above tell
    // these apart.
    return true;
}

Vector<float> CPuzzle::GetOrigin() const {
    if (m_pixelOriginDirty) {
        Vector<float> least;
        for (size_t i = 0; i < m_elements.size(); ++i) {
            const Vector<float> at = m_elements[i]->GetOrigin();
            // The first group seeds both minima; with no groups the default vector is cached.
            if (i == 0 || at.X < least.X) least.X = at.X;
            if (i == 0 || at.Y < least.Y) least.Y = at.Y;
        }
        m_pixelOrigin = least;
        m_pixelOriginDirty = false;
    }
    return m_pixelOrigin;
}

Vector<float> CPuzzle::GetSize() const {
    if (m_pixelSizeDirty) {
        const Vector<float> origin = GetOrigin();
        Vector<float> corner = origin;
        for (const CCompositePuzzlePiecePtr& g : m_elements) {
            const Vector<float> at = g->GetOrigin(), size = g->GetSize();
            if (at.X + size.X > corner.X) corner.X = at.X + size.X;
            if (at.Y + size.Y > corner.Y) corner.Y = at.Y + size.Y;
        }
        // The size runs from GetOrigin, not from (0,0), to the furthest right and bottom of the
        // group boxes.
        m_pixelSize = corner - origin;
        m_pixelSizeDirty = false;
    }
    return m_pixelSize;
}

} // namespace kesta
