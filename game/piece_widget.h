#pragma once
// One group of joined pieces on the table: draws the group (shadows, the pieces
// lit for its quarter turn, the hover highlight), raises "piece_overed", "up",
// "select" and "rotate" to the game window, turns in quarter turns about a pivot,
// lifts and drops its shadow, and carries the hint marker of one piece.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "game/puzzle.h"
#include "gui/widget.h"

namespace kesta {

class CHintEffect;

class CCompositePuzzlePieceWidget : public velm::gui::CWidget {
public:
    // Placed at the group's stored offset and turned to its angle; not sized
    // (the creator gives it the group's size).
    CCompositePuzzlePieceWidget(const std::wstring& id, const CCompositePuzzlePiecePtr& piece, int layer,
                                int broadcastMask);
    ~CCompositePuzzlePieceWidget() override;

    // Also writes the offset, rounded, into the group.
    void SetOffset(float x, float y) override;
    bool OnMouseMove(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    bool OnMouseDown(const velm::misc::Vector<int>& position, MouseButtons button, int modifiers,
                     bool broadcast) override;
    // The second press of a double click is a press: quick clicks each take their group.
    bool OnDoubleClick(const velm::misc::Vector<int>& position, int modifiers, bool broadcast) override;
    void DoDraw(velm::graphics::CRenderer& renderer) override;

    CCompositePuzzlePiecePtr GetPiece() const { return m_piece; }

    // Turns to angle number N about (pivotX, pivotY) in the parent's coordinates:
    // at once (animation 0) or over animation x the rotation time. The group's
    // angle number becomes N % 4 at once.
    void SetAngleNumber(int angleNumber, int animation, int pivotX, int pivotY);
    // A widget on the same group, lying (no hint, no shadow change, not overed).
    boost::intrusive_ptr<CCompositePuzzlePieceWidget> Clone() const;
    // Moves the hint marker to the piece of that cell; a negative cell removes it.
    void SetHintCell(int column, int row, int sizeA, int sizeB);
    // Starts the shadow change to the lifted (true) or lying look.
    void SetLifted(bool lifted);
    // Ends the running turns and moves before something else moves the group:
    // a turn ends where it was going (the group's angle number is the new one
    // already); a move lands on its target (land) or stops where it is now.
    void EndMoves(bool land);
    // Stops the sort's glides where the group is now, and nothing else.
    void StopGlides();

    bool IsOvered() const { return m_overed; }
    void SetOvered(bool overed) { m_overed = overed; }
    // Running turns and moves.
    int GetEffectCount() const { return *m_effectCount; }
    const velm::misc::Vector<int>& GetPressPoint() const { return m_pressPoint; }
    void SetPressPoint(const velm::misc::Vector<int>& point) { m_pressPoint = point; }
    const velm::misc::Vector<int>& GetRotatePoint() const { return m_rotatePoint; }
    void SetRotatePoint(const velm::misc::Vector<int>& point) { m_rotatePoint = point; }
    const velm::misc::Vector<int>& GetHintCell() const { return m_hintCell; }
    boost::intrusive_ptr<CHintEffect> GetHintEffect() const;
    const velm::misc::Vector<float>& GetShadowShift() const { return m_shadowShift; }
    const velm::graphics::Color& GetShadowColor() const { return m_shadowColor; }

    // The count the turn and move effects share with the widget (they may outlive it).
    const std::shared_ptr<int>& GetEffectCounter() const { return m_effectCount; }

    // The widget's own look (shadows, pieces, highlight), apart from its effects
    // and children: what it covers, in its own coordinates; drawn alone (placed
    // and tinted as Render places it); or left out of DoDraw while a cached copy
    // of it stands in.
    velm::misc::Rect<float> GetOwnBounds() const;
    void RenderOwnLook(velm::graphics::CRenderer& renderer);
    void SetOwnLookSkipped(bool skipped) { m_ownLookSkipped = skipped; }

    // One texture of the own look, drawn at `at` (widget coordinates) in `color`
    // under the widget's tint; a highlight is drawn additively in white under
    // `color` alone, whatever the tint.
    struct LookQuad {
        const velm::graphics::CTexture* texture;
        velm::misc::Vector<float> at;
        velm::graphics::Color color;
        bool highlight;
    };
    // The own look in the order it is drawn (appended to out).
    void GetOwnLook(std::vector<LookQuad>& out) const;

private:
    // Where a piece's images lie inside the widget.
    velm::misc::Vector<int> PiecePlace(const CPuzzlePiece& piece) const;
    // Where a piece's shadow lies inside the widget: shifted on the screen.
    velm::misc::Vector<int> ShadowPlace(const CPuzzlePiece& piece) const;
    void DrawOwnLook(velm::graphics::CRenderer& renderer);

    CCompositePuzzlePiecePtr m_piece;
    velm::misc::Vector<int> m_rotatePoint;
    velm::misc::Vector<int> m_pressPoint;
    velm::misc::Vector<int> m_hintCell{-1, -1};
    boost::intrusive_ptr<CHintEffect> m_hintEffect;
    velm::misc::Vector<float> m_shadowShift;
    velm::graphics::Color m_shadowColor{255, 255, 255, 255};
    // The running shadow change (shift, colour): a new change ends it, so an
    // older lift cannot outlive a drop.
    velm::gui::CEffectPtrT m_shadowMove, m_shadowFade;
    bool m_overed = false;
    std::shared_ptr<int> m_effectCount;
    bool m_ownLookSkipped = false;
};

typedef boost::intrusive_ptr<CCompositePuzzlePieceWidget> CCompositePuzzlePieceWidgetPtr;

// Turns the widget upright and brings it onto the anchor's offset less the shadow
// margin, in twice the rotation time.
void AlignPieceWidget(const CCompositePuzzlePieceWidgetPtr& widget, const velm::gui::CBaseWidgetPtrT& anchor);
// Where AlignPieceWidget lays an upright group on the anchor: its offset less the shadow margin.
velm::misc::Vector<int> AlignedPlace(const velm::gui::CBaseWidgetPtrT& anchor);

} // namespace kesta
