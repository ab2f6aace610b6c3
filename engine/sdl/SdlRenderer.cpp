/*
 * Turns the app's element tree into pixels through SDL in two stages: Draw walks the tree and
 * records fills, texture copies, triangles and clips, and Submit replays that recording. Between
 * the stages, the recording is compared with the previous one, and an unchanged frame is not
 * replayed. Drawing code works in a canvas with y pointing up, and UpdateFit must run first
 * because ToPixels depends on the scale and offsets it sets. Sprites, texts and video frames
 * become textures kept in caches, each stamped with the frame it was last used in, and Trim evicts
 * by that stamp. The recording and the caches share state, so trimming must not touch a texture
 * the current frame has recorded.
 */
#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Video.h"

namespace tolvani::engine {
namespace {

// If the bold face cannot be opened, Font uses this one for bold text too.
constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr float kPi = 3.14159265358979f;
// Not a hard limit: Trim works with half of it, so texts and sprites begin to be evicted at 300
// together, and sprites only when there are more than 300 of them alone.
constexpr std::size_t kMaximumCachedTextures = 600;

// Clamps first, because converting an out-of-range float to a byte is undefined, then rounds to
// nearest: 0.5 becomes 127.5 + 0.5 = 128, and 1.7 becomes 255.
SDL_Color ToSdl(Color c) {
    auto channel = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return SDL_Color{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// Rasterising at every size a tween passes through would be wasteful; sizes snap up to steps.
int SizeBucket(int pixels) {
    // Must stay in ascending order, since the first step that is large enough wins: 100 pixels
    // gives 128, and 128 stays 128.
    static constexpr int steps[] = {16, 24, 32, 48, 64, 96, 128, 160, 192, 256, 320, 384, 512, 640, 768, 1024, 1280, 1536, 2048};
    for (int step : steps)
        if (pixels <= step) return step;
    // Anything larger shares the top step, so a bigger drawing stretches the 2048 texture.
    return 2048;
}

// Binary mode keeps image bytes unchanged. A file that cannot be opened gives an empty string, not
// an exception.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Finds where a ray from the centre leaves the rectangle. In a 100 by 50 rectangle at 45 degrees,
// the side is reached after 50 / 0.707 = 70.7 and the top after 25 / 0.707 = 35.4; the smaller
// wins, so the point is 25 right of and 25 above the centre.
Vec2 RayToRect(Rect rect, float angleFromTopClockwise) {
    // Direction with 0 at 12 o'clock turning clockwise, in a y-up frame.
    const float dx = std::sin(angleFromTopClockwise);
    const float dy = std::cos(angleFromTopClockwise);
    const Vec2 center = rect.Center();
    const Vec2 half = rect.Size() * 0.5f;
    const float tx = std::fabs(dx) < 1e-6f ? 1e9f : half.x / std::fabs(dx);
    const float ty = std::fabs(dy) < 1e-6f ? 1e9f : half.y / std::fabs(dy);
    const float t = std::min(tx, ty);
    return {center.x + dx * t, center.y + dy * t};
}

}  // namespace

// The renderer is borrowed. It must outlive this object, because the destructor destroys textures
// that were created with it.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::filesystem::path spritesFolder)
    : renderer_(renderer), spritesFolder_(std::move(spritesFolder)) {
    // Initialises SDL_ttf only if nobody has yet. Failure is not fatal: Font then has no face to
    // give and labels draw nothing, while everything else still works.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) Log::Error(std::string("text rendering unavailable: ") + TTF_GetError());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// The cached textures and faces are owned here as raw SDL handles, so they have to be released by
// hand.
SdlRenderer::~SdlRenderer() {
    for (auto& [key, sprite] : sprites_) SDL_DestroyTexture(sprite.texture);
    for (auto& [key, text] : texts_) SDL_DestroyTexture(text.texture);
    for (auto& [key, video] : videos_) SDL_DestroyTexture(video.texture);
    for (Face& face : faces_)
        if (face.font) TTF_CloseFont(face.font);
}

// Runs before anything is recorded, since ToPixels reads the fit. The offsets centre the canvas:
// an output 1200 wide showing a canvas of 1080 at scale 1 leaves 60 pixels on each side.
void SdlRenderer::UpdateFit(App& app) {
    SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_);
    // The app's canvas follows the output, so every scene is laid out for this screen.
    if (outputWidth_ > 0 && outputHeight_ > 0) app.SetScreenSize(outputWidth_, outputHeight_);
    const CanvasFit& canvas = app.Canvas();
    // ToReference divides by the scale, so a canvas without a usable one falls back to 1.
    fit_.scale = canvas.scale > 0 ? canvas.scale : 1;
    fit_.canvasHeight = canvas.canvas.y;
    fit_.offsetX = (outputWidth_ - canvas.canvas.x * fit_.scale) * 0.5f;
    fit_.offsetY = (outputHeight_ - canvas.canvas.y * fit_.scale) * 0.5f;
}

// Flips the y axis, as the canvas counts up from the bottom and SDL down from the top. With a
// canvas height of 1920, scale 0.5 and no offset, (100, 1920) lands on pixel (50, 0).
Vec2 SdlRenderer::ToPixels(Vec2 p) const {
    return {fit_.offsetX + p.x * fit_.scale, fit_.offsetY + (fit_.canvasHeight - p.y) * fit_.scale};
}

// The exact inverse of ToPixels, for turning a pointer position into canvas units. It uses the fit
// of the latest Draw, so a change to one of the two must be mirrored in the other.
Vec2 SdlRenderer::ToReference(float pixelX, float pixelY) const {
    return {(pixelX - fit_.offsetX) / fit_.scale, fit_.canvasHeight - (pixelY - fit_.offsetY) / fit_.scale};
}

// Records the frame and submits it only if it differs from the last. Returns false when nothing
// was sent to the renderer; `force` makes it submit regardless, for instance when the window's
// contents were lost.
bool SdlRenderer::Draw(App& app, bool force) {
    ++frame_;
    pictures_ = &app.Pictures();
    UpdateFit(app);
    // Clearing keeps the vectors' memory, and the swap below hands the two sets back and forth, so
    // a steady scene soon records without allocating.
    commands_.clear();
    vertexPool_.clear();
    indexPool_.clear();
    clipStack_.clear();
    videoChanged_ = false;
    // Recording order is stacking order: the scene lies lowest, the persistent elements over it
    // and an open dropdown's entries on top.
    if (Scene* scene = app.CurrentScene()) DrawElement(scene->Root(), Affine{}, Color{});
    DrawElement(app.Persistent().Root(), Affine{}, Color{});
    if (Dropdown* open = app.Events().OpenDropdown()) DrawDropdownPopup(app, *open);
    // Comes after recording on purpose. Textures used by this frame now carry its number and have
    // age zero, so none that Submit is about to draw can be evicted.
    if (frame_ % 120 == 0) Trim();
    // A frame that would draw exactly what is on screen already is not drawn again: an idle
    // screen then costs next to nothing.
    const bool same = !force && !videoChanged_ && outputWidth_ == lastWidth_ && outputHeight_ == lastHeight_ && SameAsLastFrame();
    // Happens whether or not the frame is submitted: Submit reads the "last" buffers, and the next
    // frame needs this one to compare with.
    std::swap(commands_, lastCommands_);
    std::swap(vertexPool_, lastVertices_);
    std::swap(indexPool_, lastIndices_);
    lastWidth_ = outputWidth_;
    lastHeight_ = outputHeight_;
    if (same) return false;
    Submit();
    return true;
}

// Compares what was recorded, cheapest checks first. Pixels inside a texture are not looked at,
// which is why new video data reports itself through videoChanged_ instead.
bool SdlRenderer::SameAsLastFrame() const {
    if (commands_.size() != lastCommands_.size() || vertexPool_.size() != lastVertices_.size() ||
        indexPool_ != lastIndices_)
        return false;
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (!(commands_[i] == lastCommands_[i])) return false;
    // SDL_Vertex is a plain C struct without an equality operator, so its fields are compared one
    // by one.
    for (std::size_t i = 0; i < vertexPool_.size(); ++i) {
        const SDL_Vertex& a = vertexPool_[i];
        const SDL_Vertex& b = lastVertices_[i];
        if (a.position.x != b.position.x || a.position.y != b.position.y || a.tex_coord.x != b.tex_coord.x ||
            a.tex_coord.y != b.tex_coord.y || a.color.r != b.color.r || a.color.g != b.color.g || a.color.b != b.color.b ||
            a.color.a != b.color.a)
            return false;
    }
    return true;
}

// Replays the recording in order. SDL_RenderPresent is not called here, so showing the result is
// left to the caller.
void SdlRenderer::Submit() {
    // The recorded frame now sits in the "last" buffers.
    SDL_RenderSetClipRect(renderer_, nullptr);
    // SDL_RenderClear fills with the current draw colour, so black has to be set first.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (const DrawCommand& command : lastCommands_) {
        switch (command.kind) {
            case DrawCommand::Kind::Fill:
                SDL_SetRenderDrawColor(renderer_, command.color.r, command.color.g, command.color.b, command.color.a);
                SDL_RenderFillRectF(renderer_, &command.destination);
                break;
            case DrawCommand::Kind::Copy:
                // Colour and alpha modulation are stored in the texture, and one cached texture
                // may be drawn several times in different colours, so both are set again before
                // each copy.
                SDL_SetTextureColorMod(command.texture, command.color.r, command.color.g, command.color.b);
                SDL_SetTextureAlphaMod(command.texture, command.color.a);
                // The null centre makes SDL turn the picture about the middle of its destination,
                // which is how DrawTexturedRect computes it.
                SDL_RenderCopyExF(renderer_, command.texture, &command.source, &command.destination, command.angle, nullptr,
                                  SDL_FLIP_NONE);
                break;
            case DrawCommand::Kind::Geometry:
                // The vertex pointer is moved to the command's own first vertex, so its indices
                // count from zero within the command and need no shifting when they are recorded.
                SDL_RenderGeometry(renderer_, command.texture, lastVertices_.data() + command.firstVertex,
                                   static_cast<int>(command.vertexCount),
                                   command.indexCount ? lastIndices_.data() + command.firstIndex : nullptr,
                                   static_cast<int>(command.indexCount));
                break;
            case DrawCommand::Kind::Clip: SDL_RenderSetClipRect(renderer_, &command.source); break;
            case DrawCommand::Kind::NoClip: SDL_RenderSetClipRect(renderer_, nullptr); break;
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // Bars outside the portrait canvas.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Drawn last so the bars cover whatever reaches beyond the canvas. An offset of half a pixel
    // or less is treated as rounding, and a negative one needs no bar. With an output 1200 wide
    // and an offset of 60, the bars span 0 to 60 and 1140 to 1200.
    if (fit_.offsetX > 0.5f) {
        SDL_FRect left{0, 0, fit_.offsetX, static_cast<float>(outputHeight_)};
        SDL_FRect right{outputWidth_ - fit_.offsetX, 0, fit_.offsetX, static_cast<float>(outputHeight_)};
        SDL_RenderFillRectF(renderer_, &left);
        SDL_RenderFillRectF(renderer_, &right);
    }
    if (fit_.offsetY > 0.5f) {
        SDL_FRect top{0, 0, static_cast<float>(outputWidth_), fit_.offsetY};
        SDL_FRect bottom{0, outputHeight_ - fit_.offsetY, static_cast<float>(outputWidth_), fit_.offsetY};
        SDL_RenderFillRectF(renderer_, &top);
        SDL_RenderFillRectF(renderer_, &bottom);
    }
}

// Copies the vertices and indices into the frame's pools, so callers may pass local arrays or
// reuse their scratch vectors at once. Null indices mean that the vertices are taken three at a
// time as separate triangles.
void SdlRenderer::EmitGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                               int indexCount) {
    DrawCommand command;
    command.kind = DrawCommand::Kind::Geometry;
    command.texture = texture;
    // Positions in the pool are stored rather than pointers, because the pool may move in memory
    // as it grows.
    command.firstVertex = static_cast<std::uint32_t>(vertexPool_.size());
    command.vertexCount = static_cast<std::uint32_t>(vertexCount);
    command.firstIndex = static_cast<std::uint32_t>(indexPool_.size());
    command.indexCount = static_cast<std::uint32_t>(indices ? indexCount : 0);
    vertexPool_.insert(vertexPool_.end(), vertices, vertices + vertexCount);
    if (indices) indexPool_.insert(indexPool_.end(), indices, indices + indexCount);
    commands_.push_back(command);
}

// Records an element and its subtree back to front: children marked as behind, then the element
// itself, then the other children inside its clip, if it has one.
void SdlRenderer::DrawElement(const Element& element, const Affine& parentWorld, Color tint) {
    // Leaving here skips the whole subtree, so hiding a parent hides its children, and an element
    // waiting to be destroyed is no longer seen.
    if (!element.Active() || element.PendingDestroy()) return;
    // The local transform is applied first and the parent's after it, so children inherit
    // movement, rotation and scale.
    const Affine world = parentWorld * element.LocalTransform();
    // These are recorded before this element's clip is set, so they may stick out of it; only the
    // clips of its ancestors cut them.
    for (const auto& child : element.Children())
        if (child->drawBehindParent) DrawElement(*child, world, tint);
    switch (element.Kind()) {
        case ElementKind::Image:
        case ElementKind::Button:
        case ElementKind::Toggle:
        case ElementKind::ScrollList: DrawImage(static_cast<const Image&>(element), world, tint); break;
        case ElementKind::Text: DrawText(static_cast<const Text&>(element), world, tint); break;
        case ElementKind::InputField: DrawInputField(static_cast<const InputField&>(element), world, tint); break;
        case ElementKind::Dropdown: DrawDropdown(static_cast<const Dropdown&>(element), world, tint); break;
        case ElementKind::Line: DrawLine(static_cast<const Line&>(element), world, tint); break;
        case ElementKind::ParticleEffect: DrawParticles(static_cast<const ParticleEffect&>(element), world, tint); break;
        // A panel paints nothing itself but still positions and clips its children.
        case ElementKind::Panel: break;
    }
    if (element.clipChildren) {
        const Rect local = element.LocalRect();
        const Vec2 a = ToPixels(world.Apply(local.min));
        const Vec2 b = ToPixels(world.Apply(local.max));
        // The y flip swaps top and bottom, hence the minimum and the absolute difference. The
        // start is rounded down and the size up, as SDL clips on whole pixels: 10.4 to 20.6 gives
        // a start of 10 and a width of 11.
        SDL_Rect clip{static_cast<int>(std::floor(std::min(a.x, b.x))), static_cast<int>(std::floor(std::min(a.y, b.y))),
                      static_cast<int>(std::ceil(std::fabs(b.x - a.x))), static_cast<int>(std::ceil(std::fabs(b.y - a.y)))};
        // A nested clip may only narrow the one around it. Without the intersection, an inner list
        // would show outside its outer one.
        if (!clipStack_.empty()) SDL_IntersectRect(&clip, &clipStack_.back(), &clip);
        clipStack_.push_back(clip);
        DrawCommand command;
        command.kind = DrawCommand::Kind::Clip;
        command.source = clip;
        commands_.push_back(command);
    }
    for (const auto& child : element.Children())
        if (!child->drawBehindParent) DrawElement(*child, world, tint);
    // Submit keeps no stack of clips, so the outer clip has to be recorded again here, or clipping
    // switched off when this was the outermost one.
    if (element.clipChildren) {
        clipStack_.pop_back();
        DrawCommand command;
        command.kind = clipStack_.empty() ? DrawCommand::Kind::NoClip : DrawCommand::Kind::Clip;
        if (!clipStack_.empty()) command.source = clipStack_.back();
        commands_.push_back(command);
    }
}

// Expects canvas corners in the order bottom-left, bottom-right, top-right, top-left, the order of
// the default texture coordinates. A null texture gives a plain coloured quad.
void SdlRenderer::FillQuad(const Vec2 corners[4], Color color, SDL_Texture* texture, const Vec2* uv) {
    static const Vec2 fullUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    if (!uv) uv = fullUv;
    const SDL_Color c = ToSdl(color);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = ToPixels(corners[i]);
        v[i] = SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{uv[i].x, uv[i].y}};
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    EmitGeometry(texture, v, 4, quad, 6);
}

// Chooses the cheapest form that can show the rectangle: a fill if it is plain and upright, a copy
// if it is textured and only turned or evenly scaled, and triangles otherwise. `uv` has v growing
// downwards, so its minimum is the picture's top-left.
void SdlRenderer::DrawTexturedRect(SDL_Texture* texture, Rect rect, Rect uv, const Affine& world, Color color) {
    // Most quads are rectangles turned by some angle, with no shear and no mirror: those take the
    // renderer's copy path, which is far cheaper than triangles on software renderers.
    const float det = world.a * world.d - world.b * world.c;
    // Rotation with even scaling has a equal to d and b equal to minus c, and a positive
    // determinant excludes mirroring. The tolerance grows with the values, so large scales are not
    // rejected for float error.
    const bool similar = det > 0 && std::fabs(world.a - world.d) < 1e-4f * (std::fabs(world.a) + 1) &&
                         std::fabs(world.b + world.c) < 1e-4f * (std::fabs(world.b) + 1);
    if (similar) {
        const Vec2 centerReference = world.Apply(rect.Center());
        const Vec2 center = ToPixels(centerReference);
        const float pixelScale = world.ScaleX() * fit_.scale;
        const Vec2 size = rect.Size() * pixelScale;
        // SDL turns clockwise for positive degrees, while the canvas has y pointing up, so the
        // sign is reversed.
        const double angle = -world.RotationDegrees();
        // This is the rectangle before turning, placed around the transformed centre; SDL applies
        // the angle about that same point.
        const SDL_FRect destination{center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
        const SDL_Color c = ToSdl(color);
        if (!texture) {
            // SDL's rectangle fill cannot be turned. A plain rectangle at a visible angle falls
            // through to the triangles below.
            if (std::fabs(angle) < 0.01) {
                DrawCommand command;
                command.kind = DrawCommand::Kind::Fill;
                command.destination = destination;
                command.color = c;
                commands_.push_back(command);
                return;
            }
        } else {
            int width = 0, height = 0;
            SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
            // SDL copies from whole texture pixels: u from 0.25 to 0.75 on a width of 200 starts
            // at 50 and takes 100. The minimum of 1 keeps a very thin slice from having an empty
            // source.
            const SDL_Rect source{static_cast<int>(std::lround(uv.min.x * width)), static_cast<int>(std::lround(uv.min.y * height)),
                                  std::max(1, static_cast<int>(std::lround((uv.max.x - uv.min.x) * width))),
                                  std::max(1, static_cast<int>(std::lround((uv.max.y - uv.min.y) * height)))};
            DrawCommand command;
            command.kind = DrawCommand::Kind::Copy;
            command.texture = texture;
            command.source = source;
            command.destination = destination;
            command.angle = angle;
            command.color = c;
            commands_.push_back(command);
            return;
        }
    }
    // Corners bottom-left, bottom-right, top-right, top-left; texture v grows downwards.
    const Vec2 corners[4] = {world.Apply(rect.min), world.Apply({rect.max.x, rect.min.y}), world.Apply(rect.max),
                             world.Apply({rect.min.x, rect.max.y})};
    // Listed in the same order as the corners. The bottom corners take the larger v, because v
    // grows downwards.
    const Vec2 uvs[4] = {{uv.min.x, uv.max.y}, {uv.max.x, uv.max.y}, {uv.max.x, uv.min.y}, {uv.min.x, uv.min.y}};
    FillQuad(corners, color, texture, uvs);
}

// Builds a triangle fan from the centre to an outline made of four quarter circles; the straight
// sides appear between the end of one arc and the start of the next.
void SdlRenderer::FillRoundedRect(Rect rect, float radius, const Affine& world, Color color) {
    const Vec2 size = rect.Size();
    // A radius above half the shorter side would make the arcs overlap. Limited this way, a 200 by
    // 40 rectangle asked for 50 gets 20 and becomes a pill.
    radius = std::min({radius, size.x * 0.5f, size.y * 0.5f});
    if (radius <= 0.5f) {
        DrawTexturedRect(nullptr, rect, Rect{{0, 0}, {1, 1}}, world, color);
        return;
    }
    vertices_.clear();
    indices_.clear();
    const SDL_Color c = ToSdl(color);
    const Vec2 center = ToPixels(world.Apply(rect.Center()));
    // Vertex 0 is the hub of the fan, and the outline starts at vertex 1.
    vertices_.push_back(SDL_Vertex{SDL_FPoint{center.x, center.y}, c, SDL_FPoint{0, 0}});
    // Arc centres go counter-clockwise from the top right, so corner number times 90 degrees is
    // where each arc starts. Reordering them would twist the outline.
    const Vec2 corners[4] = {{rect.max.x - radius, rect.max.y - radius}, {rect.min.x + radius, rect.max.y - radius},
                             {rect.min.x + radius, rect.min.y + radius}, {rect.max.x - radius, rect.min.y + radius}};
    const int segments = 8;
    for (int corner = 0; corner < 4; ++corner) {
        // Both ends of an arc are included: 9 points per corner, 36 in the outline and 37 vertices
        // with the hub.
        for (int s = 0; s <= segments; ++s) {
            const float angle = (corner * 90.0f + s * 90.0f / segments) * kPi / 180.0f;
            const Vec2 p = ToPixels(world.Apply({corners[corner].x + std::cos(angle) * radius,
                                                 corners[corner].y + std::sin(angle) * radius}));
            vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{0, 0}});
        }
    }
    const int ring = static_cast<int>(vertices_.size()) - 1;
    for (int i = 0; i < ring; ++i) {
        indices_.push_back(0);
        indices_.push_back(1 + i);
        // The remainder closes the outline: with 36 points, the last triangle has i = 35 and ends
        // at 1 + 36 % 36 = 1, the first outline point.
        indices_.push_back(1 + (i + 1) % ring);
    }
    EmitGeometry(nullptr, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                 static_cast<int>(indices_.size()));
}

// Expects vertices_ to hold the centre followed by segments + 1 rim points, and indices_ to be
// empty. It does not join the last point to the first: a full circle repeats its first point,
// while a partial one must stay open.
void SdlRenderer::EmitFan(SDL_Texture* texture, int segments) {
    for (int s = 0; s < segments; ++s) {
        indices_.push_back(0);
        indices_.push_back(1 + s);
        indices_.push_back(2 + s);
    }
    EmitGeometry(texture, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                 static_cast<int>(indices_.size()));
}

// Shows a pie slice of the picture, starting at 12 o'clock and reaching out to the rectangle's
// edges. Zero or less draws nothing.
void SdlRenderer::DrawRadialFill(SDL_Texture* texture, Rect rect, float amount, bool clockwise, const Affine& world,
                                 Color color) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0) return;
    vertices_.clear();
    indices_.clear();
    const SDL_Color c = ToSdl(color);
    auto vertex = [&](Vec2 local) {
        const Vec2 p = ToPixels(world.Apply(local));
        // Texture coordinates come from the position within the full rectangle, so the picture
        // stays still and is uncovered, not squeezed. The lower bound avoids dividing by zero for
        // an empty rectangle.
        const float u = (local.x - rect.min.x) / std::max(1e-3f, rect.Size().x);
        const float v = 1 - (local.y - rect.min.y) / std::max(1e-3f, rect.Size().y);
        vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{u, v}});
    };
    vertex(rect.Center());
    // A full turn has 72 segments of 5 degrees. An amount of 0.25 gives 18 of them over 90
    // degrees, and tiny amounts still get two.
    const int segments = std::max(2, static_cast<int>(72 * amount));
    const float total = amount * 2 * kPi;
    for (int s = 0; s <= segments; ++s) {
        const float angle = total * s / segments;
        vertex(RayToRect(rect, clockwise ? angle : -angle));
    }
    EmitFan(texture, segments);
}

// Draws the ellipse that fits the rectangle as a fan. Its texture coordinates are mapped into
// `uv`, so a cropped picture can be shown in a round frame.
void SdlRenderer::DrawEllipse(SDL_Texture* texture, Rect rect, Rect uv, const Affine& world, Color color) {
    vertices_.clear();
    indices_.clear();
    const SDL_Color c = ToSdl(color);
    const Vec2 size = rect.Size();
    auto vertex = [&](Vec2 local) {
        const Vec2 p = ToPixels(world.Apply(local));
        const float u = (local.x - rect.min.x) / std::max(1e-3f, size.x);
        const float v = 1 - (local.y - rect.min.y) / std::max(1e-3f, size.y);
        vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, c,
                                       SDL_FPoint{uv.min.x + u * uv.Size().x, uv.min.y + v * uv.Size().y}});
    };
    // Enough segments that the edge looks round at the size it is drawn.
    const float pixels = std::max(size.x * world.ScaleX(), size.y * world.ScaleY()) * fit_.scale;
    // One segment for every two pixels of the longer side: 100 pixels gives 50, small shapes keep
    // 24, and from 256 pixels on it stays at 128.
    const int segments = std::clamp(static_cast<int>(pixels * 0.5f), 24, 128);
    const Vec2 center = rect.Center();
    vertex(center);
    for (int s = 0; s <= segments; ++s) {
        const float angle = 2 * kPi * s / segments;
        vertex({center.x + std::cos(angle) * size.x * 0.5f, center.y + std::sin(angle) * size.y * 0.5f});
    }
    EmitFan(texture, segments);
}

// Takes the first case that applies: video, then a covering or round picture, then a partial fill,
// then a plain picture or coloured shape. Most cases return early, so their order decides which
// settings have an effect.
void SdlRenderer::DrawImage(const Image& image, const Affine& world, Color) {
    Color color = image.color;
    if (image.Kind() == ElementKind::Button || image.Kind() == ElementKind::Toggle) {
        const auto& selectable = static_cast<const Selectable&>(image);
        if (!selectable.interactable) color = color * selectable.disabledTint;
    }
    // Practically invisible. Leaving before the sprite lookup also means that a faded-out image
    // loads nothing.
    if (color.a <= 0.003f) return;
    Rect rect = image.LocalRect();
    SDL_Texture* texture = nullptr;
    // A screen still waiting for its first frame stays empty; without this it would go on to be
    // drawn as a coloured rectangle.
    if (image.videoScreen && (!image.videoFrame || image.videoFrame->rgba.empty())) return;
    if (image.videoFrame && !image.videoFrame->rgba.empty()) {
        CachedVideo* video = VideoTexture(image);
        if (!video) return;
        texture = video->texture;
        // A video keeps its shape inside the element, letterboxed like a phone's player.
        const float aspect = static_cast<float>(video->width) / video->height;
        Vec2 size = rect.Size();
        // In a 400 by 400 element, a 1920 by 1080 video has an aspect of 1.78 against the
        // element's 1, so the width stays and the height becomes 400 / 1.78 = 225.
        if (size.y > 0 && size.x / size.y > aspect)
            size.x = size.y * aspect;
        else if (aspect > 0)
            size.y = size.x / aspect;
        const Vec2 center = rect.Center();
        DrawTexturedRect(texture, Rect{center - size * 0.5f, center + size * 0.5f}, Rect{{0, 0}, {1, 1}}, world, color);
        return;
    }
    if (!image.sprite.empty()) {
        // A lower detail asks for a smaller texture, which is stretched when drawn: 0.5 on a
        // picture 200 pixels wide requests 100, and Sprite rounds that up to 128.
        const float detail = std::clamp(image.spriteDetail, 0.1f, 1.0f);
        const int pixelWidth = static_cast<int>(std::ceil(rect.Size().x * fit_.scale * world.ScaleX() * detail));
        const int pixelHeight = static_cast<int>(std::ceil(rect.Size().y * fit_.scale * world.ScaleY() * detail));
        CachedSprite* sprite = Sprite(image.sprite, pixelWidth, pixelHeight);
        if (!sprite) return;  // a missing picture draws nothing rather than a white block
        texture = sprite->texture;
        // Covering applies only without a partial fill; with a fill method set, the picture goes
        // on to the code below.
        if ((image.roundMask || image.coverAspect) && image.fillMethod == FillMethod::None && sprite->width > 0 &&
            sprite->height > 0) {
            // Cover: the picture fills the rect (or its round frame), its longer side cut evenly.
            const float aspect = static_cast<float>(sprite->width) / sprite->height;
            const Vec2 size = rect.Size();
            const float frame = size.y > 0 ? size.x / size.y : 1;
            Rect uv{{0, 0}, {1, 1}};
            // The picture is too wide, so its sides are cut. An aspect of 2 in a square frame
            // keeps 1 / 2 = 0.5 of the width, u from 0.25 to 0.75.
            if (aspect > frame) {
                const float keep = frame / aspect;
                uv = Rect{{(1 - keep) * 0.5f, 0}, {(1 + keep) * 0.5f, 1}};
            } else if (aspect < frame) {
                // The picture is too tall, so the same share is cut from its top and bottom.
                const float keep = aspect / frame;
                uv = Rect{{0, (1 - keep) * 0.5f}, {1, (1 + keep) * 0.5f}};
            }
            if (image.roundMask)
                DrawEllipse(texture, rect, uv, world, color);
            else
                DrawTexturedRect(texture, rect, uv, world, color);
            return;
        }
        // The opposite of covering: the rectangle shrinks around its centre until the whole
        // picture fits. Changing `rect` here means that a partial fill below is measured on the
        // fitted picture.
        if (image.preserveAspect && sprite->height > 0) {
            const float aspect = static_cast<float>(sprite->width) / sprite->height;
            Vec2 size = rect.Size();
            if (size.x / size.y > aspect)
                size.x = size.y * aspect;
            else
                size.y = size.x / aspect;
            const Vec2 center = rect.Center();
            rect = Rect{center - size * 0.5f, center + size * 0.5f};
        }
    }
    switch (image.fillMethod) {
        case FillMethod::Radial360: DrawRadialFill(texture, rect, image.fillAmount, image.fillClockwise, world, color); return;
        case FillMethod::Horizontal: {
            const float amount = std::clamp(image.fillAmount, 0.0f, 1.0f);
            Rect part = rect;
            part.max.x = rect.min.x + rect.Size().x * amount;
            // The texture is cut in the same proportion as the rectangle, so the fill uncovers the
            // picture from the left without squeezing it.
            DrawTexturedRect(texture, part, Rect{{0, 0}, {amount, 1}}, world, color);
            return;
        }
        case FillMethod::Vertical: {
            const float amount = std::clamp(image.fillAmount, 0.0f, 1.0f);
            Rect part = rect;
            part.max.y = rect.min.y + rect.Size().y * amount;
            // Fills from the bottom, where v is largest: an amount of 0.25 shows the lowest
            // quarter, v from 0.75 to 1.
            DrawTexturedRect(texture, part, Rect{{0, 1 - amount}, {1, 1}}, world, color);
            return;
        }
        case FillMethod::None: break;
    }
    // cornerRadius matters only in the last branch, for a shape with neither a picture nor a
    // partial fill.
    if (texture)
        DrawTexturedRect(texture, rect, Rect{{0, 0}, {1, 1}}, world, color);
    else if (image.roundMask)
        DrawEllipse(nullptr, rect, Rect{{0, 0}, {1, 1}}, world, color);
    else
        FillRoundedRect(rect, image.cornerRadius, world, color);
}

// Renders the text at the pixel size it will have on screen, then places that texture in `rect`:
// sideways by `align`, and always centred vertically. Callers wanting top or bottom alignment move
// the rectangle, as DrawText does.
void SdlRenderer::DrawLabel(const std::string& text, float fontSize, bool bold, TextAlign align, Rect rect,
                            const Affine& world, Color color, bool wrap, bool shrink) {
    if (text.empty() || color.a <= 0.003f) return;
    const float pixelsPerUnit = fit_.scale * world.ScaleY();
    if (pixelsPerUnit <= 0.0001f) return;
    // A font size of 40 at 0.5 pixels per unit is rendered at 20. The limits keep glyphs from
    // vanishing and textures from growing without bound.
    int pixelSize = std::clamp(static_cast<int>(std::lround(fontSize * pixelsPerUnit)), 6, 400);
    // The wrap width is in pixels, like the texture; 0 tells TextTexture to keep a single line.
    const int wrapWidth = wrap ? std::max(1, static_cast<int>(rect.Size().x * pixelsPerUnit)) : 0;
    CachedText* label = TextTexture(text, pixelSize, bold, wrapWidth, align);
    // Shrink a label that does not fit its rect, down to half its size.
    for (int attempt = 0; shrink && label && attempt < 6; ++attempt) {
        const float width = label->width / pixelsPerUnit;
        const float height = label->height / pixelsPerUnit;
        // One unit of slack keeps rounding in the measured texture from shrinking a label that
        // really fits.
        if (width <= rect.Size().x + 1 && height <= rect.Size().y + 1) break;
        pixelSize = std::max(6, static_cast<int>(pixelSize * 0.88f));
        label = TextTexture(text, pixelSize, bold, wrapWidth, align);
    }
    if (!label) return;
    // The texture's size is converted back to canvas units so that it can be placed with the
    // element's own transform.
    const Vec2 size{label->width / pixelsPerUnit, label->height / pixelsPerUnit};
    float left = rect.min.x;
    if (align == TextAlign::Center) left = rect.Center().x - size.x * 0.5f;
    if (align == TextAlign::Right) left = rect.max.x - size.x;
    const float bottom = rect.Center().y - size.y * 0.5f;
    const Rect placed{{left, bottom}, {left + size.x, bottom + size.y}};
    // The sharp path comes first; it declines turned or scaled labels, which are then drawn
    // smoothed.
    if (DrawPixelAligned(label->texture, label->width, label->height, placed, world, color)) return;
    DrawTexturedRect(label->texture, placed, Rect{{0, 0}, {1, 1}}, world, color);
}

// Returns false without recording anything when the texture cannot be shown one to one, so the
// caller can still draw it another way.
bool SdlRenderer::DrawPixelAligned(SDL_Texture* texture, int width, int height, Rect rect, const Affine& world,
                                   Color color) {
    // A text texture is rendered at the size it is shown. Drawn at a fractional position, or a
    // hair away from its own size, the renderer resamples it and glyphs gain or lose a column
    // ("com puter"); an upright label at its own size is therefore put on whole pixels.
    if (std::fabs(world.b) > 1e-5f || std::fabs(world.c) > 1e-5f || world.a <= 0 || world.d <= 0) return false;
    const Vec2 a = ToPixels(world.Apply(rect.min));
    const Vec2 b = ToPixels(world.Apply(rect.max));
    const float shownWidth = std::fabs(b.x - a.x), shownHeight = std::fabs(b.y - a.y);
    // More than half a pixel of difference means that the label is really being scaled, for
    // example in a panel that is popping in.
    if (std::fabs(shownWidth - width) > 0.5f || std::fabs(shownHeight - height) > 0.5f) return false;
    DrawCommand command;
    command.kind = DrawCommand::Kind::Copy;
    command.texture = texture;
    command.source = SDL_Rect{0, 0, width, height};
    // Only the position is rounded; the size is exactly the texture's, so each texel lands on one
    // pixel. A left edge at 10.4 moves to 10.
    command.destination = SDL_FRect{std::round(std::min(a.x, b.x)), std::round(std::min(a.y, b.y)),
                                     static_cast<float>(width), static_cast<float>(height)};
    command.color = ToSdl(color);
    commands_.push_back(command);
    return true;
}

void SdlRenderer::DrawText(const Text& text, const Affine& world, Color) {
    Rect rect = text.LocalRect();
    const float pixelsPerUnit = fit_.scale * world.ScaleY();
    if (text.outline && pixelsPerUnit > 0) {
        // The outline is four copies of the text, shifted right, left, up and down and recorded
        // first so that the text covers them. The shift is 5 percent of the font size, 3 units at
        // 60, and never below 1.5.
        const float offset = std::max(1.5f, text.fontSize * 0.05f);
        for (Vec2 d : {Vec2{offset, 0}, Vec2{-offset, 0}, Vec2{0, offset}, Vec2{0, -offset}}) {
            Rect shifted{rect.min + d, rect.max + d};
            DrawLabel(text.text, text.fontSize, text.bold, text.align, shifted, world,
                      text.outline->WithAlpha(text.outline->a * text.color.a), text.wrap, text.shrinkToFit);
        }
    }
    // Vertical alignment: move the rect so the label sits at the top or bottom.
    if (text.verticalAlign != TextVerticalAlign::Middle && pixelsPerUnit > 0) {
        // Size and wrap width are computed just as in DrawLabel, so both ask for the same cache
        // entry and measuring costs no second rendering. Keep the two calculations alike.
        const int pixelSize = std::clamp(static_cast<int>(std::lround(text.fontSize * pixelsPerUnit)), 6, 400);
        const int wrapWidth = text.wrap ? std::max(1, static_cast<int>(rect.Size().x * pixelsPerUnit)) : 0;
        if (CachedText* label = TextTexture(text.text, pixelSize, text.bold, wrapWidth, text.align)) {
            // Limited to the rectangle's own height, so a text that is too tall does not push the
            // edge past the opposite side.
            const float height = std::min(rect.Size().y, label->height / pixelsPerUnit);
            if (text.verticalAlign == TextVerticalAlign::Top)
                rect.min.y = rect.max.y - height;
            else
                rect.max.y = rect.min.y + height;
        }
    }
    DrawLabel(text.text, text.fontSize, text.bold, text.align, rect, world, text.color, text.wrap, text.shrinkToFit);
}

// Draws the field's background as an image, then either the placeholder or the text with its caret
// on top.
void SdlRenderer::DrawInputField(const InputField& field, const Affine& world, Color tint) {
    DrawImage(field, world, tint);
    Rect rect = field.LocalRect();
    // 6 percent of the width, up to 28 units: a field 300 wide gets 18 on each side.
    const float padding = std::min(28.0f, rect.Size().x * 0.06f);
    rect.min.x += padding;
    rect.max.x -= padding;
    // Counted in frames: 30 with the caret and 30 without. Each change alters the recording, so
    // Draw submits the frame even when nothing else moved.
    const bool caret = field.Editing() && (frame_ / 30) % 2 == 0;
    if (field.ShowsPlaceholder() && !field.Editing()) {
        const Color grey = field.textColor.WithAlpha(field.textColor.a * 0.45f);
        DrawLabel(field.placeholder, field.fontSize, false, TextAlign::Left, rect, world, grey, false, true);
        return;
    }
    // The caret is part of the text, so the blinking uses two cached textures. An empty field
    // without its caret gives an empty string, which DrawLabel skips.
    const std::string shown = field.DisplayText() + (caret ? "|" : "");
    const Color color = field.textColor;
    DrawLabel(shown, field.fontSize, false, TextAlign::Left, rect, world, color, false, true);
}

void SdlRenderer::DrawDropdown(const Dropdown& dropdown, const Affine& world, Color tint) {
    DrawImage(dropdown, world, tint);
    Rect rect = dropdown.LocalRect();
    const float padding = std::min(28.0f, rect.Size().x * 0.06f);
    // The caption stops one height short of the right end, leaving a square there for the arrow.
    Rect caption{{rect.min.x + padding, rect.min.y}, {rect.max.x - rect.Size().y, rect.max.y}};
    DrawLabel(dropdown.Caption(), dropdown.fontSize, false, TextAlign::Left, caption, world, dropdown.textColor, false, true);
    // The arrow: a small triangle at the right end.
    const float h = rect.Size().y;
    const Vec2 c{rect.max.x - h * 0.5f, rect.Center().y};
    const float s = h * 0.16f;
    // The triangle points down, as y grows upwards. For a height of 50, s is 8: the top edge is 16
    // wide and 4 above the middle, and the tip lies 5.6 below it.
    const Vec2 points[3] = {{c.x - s, c.y + s * 0.5f}, {c.x + s, c.y + s * 0.5f}, {c.x, c.y - s * 0.7f}};
    const SDL_Color color = ToSdl(dropdown.textColor);
    SDL_Vertex v[3];
    for (int i = 0; i < 3; ++i) {
        const Vec2 p = ToPixels(world.Apply(points[i]));
        v[i] = SDL_Vertex{SDL_FPoint{p.x, p.y}, color, SDL_FPoint{0, 0}};
    }
    EmitGeometry(nullptr, v, 3, nullptr, 0);
}

// The pop-up's rectangles are already in canvas units, so they are drawn with the identity
// transform. It is called after both trees, which puts it above everything recorded so far.
void SdlRenderer::DrawDropdownPopup(App& app, const Dropdown& dropdown) {
    // The entries scroll inside the pop-up's area, which cuts off what lies beyond it.
    const Rect popup = app.Events().DropdownPopupRect(dropdown);
    const Vec2 a = ToPixels(popup.min), b = ToPixels(popup.max);
    DrawCommand clip;
    clip.kind = DrawCommand::Kind::Clip;
    clip.source = SDL_Rect{static_cast<int>(std::floor(std::min(a.x, b.x))), static_cast<int>(std::floor(std::min(a.y, b.y))),
                           static_cast<int>(std::ceil(std::fabs(b.x - a.x))), static_cast<int>(std::ceil(std::fabs(b.y - a.y)))};
    commands_.push_back(clip);
    for (int i = 0; i < static_cast<int>(dropdown.options.size()); ++i) {
        const Rect entry = app.Events().DropdownEntryRect(dropdown, i);
        // Entries wholly outside the view are skipped, so a long list does not render and cache
        // texts that nobody sees.
        if (entry.max.y < popup.min.y || entry.min.y > popup.max.y) continue;
        const bool chosen = i == dropdown.Value();
        FillRoundedRect(entry, 0, Affine{}, chosen ? Color::Rgb(0xdfe9ff) : Color::Rgb(0xffffff));
        Rect line{{entry.min.x, entry.min.y}, {entry.max.x, entry.min.y + 2}};
        FillRoundedRect(line, 0, Affine{}, Color::Rgb(0xd0d4dc));
        Rect label{{entry.min.x + 28, entry.min.y}, {entry.max.x - 28, entry.max.y}};
        DrawLabel(dropdown.options[i], dropdown.fontSize, chosen, TextAlign::Left, label, Affine{}, dropdown.textColor,
                  false, true);
    }
    // A thin bar at the right edge shows where the view is in a list that scrolls.
    const float full = dropdown.options.size() * EventSystem::kDropdownEntryHeight;
    const float height = popup.Size().y;
    if (full > height + 0.5f) {
        // The bar takes the share of the view that the view takes of the list: 400 units showing
        // 1000 gives 400 * 400 / 1000 = 160.
        const float barHeight = height * height / full;
        // Scrolling runs from 0 to full - height and moves the bar over height - barHeight. In the
        // same example, a scroll of 300 out of 600 lowers it by 240 * 300 / 600 = 120. The
        // enclosing condition keeps the divisor above zero.
        const float top = popup.max.y - (height - barHeight) * app.Events().DropdownScroll() / (full - height);
        FillRoundedRect(Rect{{popup.max.x - 14, top - barHeight}, {popup.max.x - 4, top}}, 5, Affine{}, Color::Rgba(0x5a6478c0));
    }
    DrawCommand noClip;
    // Ends the pop-up's clip; otherwise it would also cut whatever is recorded afterwards.
    noClip.kind = clipStack_.empty() ? DrawCommand::Kind::NoClip : DrawCommand::Kind::Clip;
    if (!clipStack_.empty()) noClip.source = clipStack_.back();
    commands_.push_back(noClip);
}

// Draws each segment as its own quad. Its width is in the element's units and goes through the
// transform, so a scaled line gets thicker too.
void SdlRenderer::DrawLine(const Line& line, const Affine& world, Color) {
    if (line.points.size() < 2 || line.color.a <= 0.003f) return;
    // A loop has one more segment, from the last point back to the first: three points give two
    // segments open and three closed.
    const std::size_t count = line.loop ? line.points.size() : line.points.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 a = line.points[i];
        const Vec2 b = line.points[(i + 1) % line.points.size()];
        Vec2 d = b - a;
        const float length = d.Length();
        // Repeated points have no direction, and normalising them would divide by zero.
        if (length < 1e-4f) continue;
        // Perpendicular to the segment and half the width long: a segment from (0, 0) to (10, 0)
        // with width 4 gives (0, 2), so the quad reaches 2 to either side.
        const Vec2 n{-d.y / length * line.width * 0.5f, d.x / length * line.width * 0.5f};
        const Vec2 corners[4] = {world.Apply(a - n), world.Apply(b - n), world.Apply(b + n), world.Apply(a + n)};
        FillQuad(corners, line.color);
    }
}

void SdlRenderer::DrawParticles(const ParticleEffect& effect, const Affine& world, Color) {
    SDL_Texture* texture = nullptr;
    if (!effect.sprite.empty()) {
        // One texture, sized for the starting size, serves the whole effect; particles of other
        // sizes stretch it.
        const int pixels = static_cast<int>(effect.startSize * fit_.scale * world.ScaleX());
        if (CachedSprite* sprite = Sprite(effect.sprite, pixels, pixels)) texture = sprite->texture;
    }
    for (const auto& p : effect.Particles()) {
        // Falls evenly from 1 at birth to 0 at the end of the lifetime, and the minimum stops it
        // from going negative afterwards.
        const float fade = 1 - std::min(1.0f, p.age / p.lifetime);
        // Read from right to left: the particle turns about its own centre, moves to its position,
        // and then follows the effect's transform.
        const Affine at = world * Affine::Translation(p.position) * Affine::Rotation(p.rotation);
        const float h = p.size * 0.5f;
        const Vec2 corners[4] = {at.Apply({-h, -h}), at.Apply({h, -h}), at.Apply({h, h}), at.Apply({-h, h})};
        FillQuad(corners, (p.color * effect.color).WithAlpha(p.color.a * effect.color.a * fade), texture);
    }
}

// Returns the texture for a name at the needed size, or null. Sources are tried in order:
// downloaded picture, file read ahead, SVG on disk, PNG on disk. The pointer refers to the cache
// entry and must not be kept beyond the frame, as Trim may remove it.
SdlRenderer::CachedSprite* SdlRenderer::Sprite(const std::string& name, int pixelWidth, int pixelHeight) {
    const std::string* downloaded = pictures_ ? pictures_->Find(name) : nullptr;
    // A name that failed before is not looked for on disk again, but a picture downloaded under
    // that name since then is still used.
    if (!downloaded && missingSprites_.count(name)) return nullptr;
    // The longer side picks the step, and the step is part of the key, so one sprite may be cached
    // at several sizes: "coin" at 100 pixels is stored as "coin@128".
    const int bucket = SizeBucket(std::max({pixelWidth, pixelHeight, 1}));
    // A downloaded picture that was replaced gets a new key, so the old texture is not shown.
    const std::string key = name + "@" + std::to_string(bucket) +
                            (downloaded ? "#" + std::to_string(pictures_->Generation(name)) : std::string());
    if (auto it = sprites_.find(key); it != sprites_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    SDL_Surface* surface = nullptr;
    const std::filesystem::path svg = spritesFolder_ / (name + ".svg");
    const std::filesystem::path png = spritesFolder_ / (name + ".png");
    auto preloaded = downloaded ? preloadedFiles_.end() : preloadedFiles_.find(name);
    // Using the bytes renews them, so they remain available while other sizes of the sprite are
    // still being made.
    if (preloaded != preloadedFiles_.end()) preloaded->second.lastUsed = frame_;
    if (const DecodedPicture* decoded = downloaded ? pictures_->Decoded(name) : nullptr) {
        // Decoded already, off the frame thread: only the texture is made here.
        surface = SDL_CreateRGBSurfaceWithFormat(0, decoded->width, decoded->height, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            // Copied row by row, because the surface may pad its rows while the decoded picture is
            // packed tightly.
            for (int y = 0; y < decoded->height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch,
                            decoded->rgba.data() + static_cast<std::size_t>(y) * decoded->width * 4,
                            static_cast<std::size_t>(decoded->width) * 4);
        }
    } else if (downloaded) {
        // The stream reads the bytes in place without copying, so they have to stay put until
        // loading is done. The 1 in the next call lets SDL_image close the stream.
        SDL_RWops* rw = SDL_RWFromConstMem(downloaded->data(), static_cast<int>(downloaded->size()));
        surface = IMG_Load_RW(rw, 1);
    } else if (preloaded != preloadedFiles_.end()) {
        const PreloadedFile& file = preloaded->second;
        SDL_RWops* rw = SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size()));
        // An SVG is rasterised at the chosen step and stays sharp; other formats load at their own
        // size. The stream is left open in both cases and closed once below.
        surface = file.svg ? IMG_LoadSizedSVG_RW(rw, bucket, bucket) : IMG_Load_RW(rw, 0);
        SDL_RWclose(rw);
    } else if (std::filesystem::exists(svg)) {
        const std::string content = ReadFile(svg);
        SDL_RWops* rw = SDL_RWFromConstMem(content.data(), static_cast<int>(content.size()));
        surface = IMG_LoadSizedSVG_RW(rw, bucket, bucket);
        SDL_RWclose(rw);
    } else if (std::filesystem::exists(png)) {
        surface = IMG_Load(png.string().c_str());
    }
    if (!surface) {
        Log::Warning("sprite '" + name + "' could not be loaded");
        // Remembered by name and not by key, so other sizes do not search the disk again, and
        // Preload skips the name too.
        missingSprites_[name] = true;
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    // The size has to be read before the surface is freed; DrawImage later takes the picture's
    // aspect from it.
    CachedSprite cached{texture, surface->w, surface->h, frame_};
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return &(sprites_[key] = cached);
}

// Turns picture bytes into tightly packed RGBA pixels, or null if they are empty or cannot be
// decoded. It uses no renderer and no member state, so it can run away from the frame thread;
// Sprite makes the texture later.
std::shared_ptr<const DecodedPicture> SdlRenderer::DecodePicture(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return nullptr;
    // Gives one known byte order whatever the file's format, which the row copy below and Sprite
    // both count on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return nullptr;
    int width = rgba->w, height = rgba->h;
    const int longest = std::max(width, height);
    if (longest > kMaxDecodedSide) {
        // Both sides shrink by the same factor, so the shape is kept: a picture twice as wide as
        // the limit is halved in both directions. The minimum of 1 protects very narrow pictures
        // from losing a side.
        width = std::max(1, static_cast<int>(std::lround(double(width) * kMaxDecodedSide / longest)));
        height = std::max(1, static_cast<int>(std::lround(double(height) * kMaxDecodedSide / longest)));
        SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        // The linear stretch needs two 32-bit surfaces of the same format, which the conversion
        // above ensures. Each way out frees the surfaces still held.
        if (!scaled || SDL_SoftStretchLinear(rgba, nullptr, scaled, nullptr) != 0) {
            if (scaled) SDL_FreeSurface(scaled);
            SDL_FreeSurface(rgba);
            return nullptr;
        }
        SDL_FreeSurface(rgba);
        rgba = scaled;
    }
    auto picture = std::make_shared<DecodedPicture>();
    picture->width = width;
    picture->height = height;
    picture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // Drops any padding at the row ends, so a row in the result is exactly width * 4 bytes.
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        std::copy(row, row + width * 4, picture->rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4);
    }
    SDL_FreeSurface(rgba);
    return picture;
}

// Reads a sprite's file into memory so that its first draw needs no disk access. Only bytes are
// kept, because the raster size is not known until it is drawn. Asking twice does nothing more.
void SdlRenderer::Preload(const std::string& sprite) {
    if (preloadedFiles_.count(sprite) || missingSprites_.count(sprite)) return;
    PreloadedFile file;
    std::error_code error;
    const std::filesystem::path svg = spritesFolder_ / (sprite + ".svg");
    const std::filesystem::path png = spritesFolder_ / (sprite + ".png");
    // The overload with an error code reports a file system problem as "not there" instead of
    // throwing.
    if (std::filesystem::exists(svg, error)) {
        file.bytes = ReadFile(svg);
        file.svg = true;
    } else if (std::filesystem::exists(png, error)) {
        file.bytes = ReadFile(png);
    } else {
        return;  // its first draw reports it missing
    }
    // Its age counts from now, so Trim does not drop it before the next draws have had a chance to
    // use it.
    file.lastUsed = frame_;
    preloadedFiles_[sprite] = std::move(file);
}

// Returns the shared face for the weight, set to the requested size. The next call with another
// size changes that same face, so render with it at once and do not hold on to it.
TTF_Font* SdlRenderer::Font(int pixelSize, bool bold) {
    // A face opened per size would hold its own copy of the font's tables and shaping data, and
    // opening one takes a millisecond or more: one face is resized instead (texts are rendered
    // once and kept as textures, so the glyphs it drops on a resize are rarely needed again).
    Face& face = faces_[bold ? 1 : 0];
    if (!face.tried) {
        // Set before opening, so a missing font is tried and logged once and not for each label in
        // each frame.
        face.tried = true;
        face.font = TTF_OpenFont(bold ? kFontBold : kFontRegular, pixelSize);
        if (!face.font && bold) face.font = TTF_OpenFont(kFontRegular, pixelSize);
        if (!face.font) Log::Error(std::string("font could not be opened: ") + TTF_GetError());
        face.pixelSize = pixelSize;
    }
    if (!face.font) return nullptr;
    // Resizing discards the face's rendered glyphs, so it is skipped when the size is already
    // right.
    if (face.pixelSize != pixelSize) {
        if (TTF_SetFontSize(face.font, pixelSize) != 0) {
            Log::Error("font size " + std::to_string(pixelSize) + " could not be set: " + TTF_GetError());
            return nullptr;
        }
        face.pixelSize = pixelSize;
    }
    return face.font;
}

// Returns a cached texture of the text in white, or renders it first. Colour is not part of the
// key: it is applied as modulation when drawing, so one texture serves a label in any colour.
SdlRenderer::CachedText* SdlRenderer::TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                                                  TextAlign align) {
    // The lines of a wrapped text are aligned inside its texture as the label is in its rect;
    // a single line needs no alignment of its own.
    const int wrappedAlign = wrapWidth <= 0                  ? TTF_WRAPPED_ALIGN_LEFT
                             : align == TextAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                             : align == TextAlign::Right  ? TTF_WRAPPED_ALIGN_RIGHT
                                                          : TTF_WRAPPED_ALIGN_LEFT;
    // Whatever changes the pixels belongs in the key. "Play" in bold at 32 pixels, unwrapped,
    // gives "32b0a0|Play"; the text comes last, so its own characters cannot be confused with the
    // settings.
    std::string key = std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(wrapWidth) + "a" +
                      std::to_string(wrappedAlign) + "|" + text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* font = Font(pixelSize, bold);
    if (!font) return nullptr;
    // Alignment is a setting of the shared face and stays from the previous text, so it is set
    // before each rendering.
    TTF_SetFontWrappedAlign(font, wrappedAlign);
    SDL_Surface* surface = wrapWidth > 0
                               ? TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                                static_cast<Uint32>(wrapWidth))
                               : TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    CachedText cached{texture, surface->w, surface->h, frame_};
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Scaled text (a panel popping in) is smoothed; text at its own size is drawn on whole pixels.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    return &(texts_[key] = cached);
}

// Keeps one texture per image element and uploads a frame only when it is new. Returns null if the
// frame is malformed or no texture can be made.
SdlRenderer::CachedVideo* SdlRenderer::VideoTexture(const Image& image) {
    const VideoFrame& frame = *image.videoFrame;
    // SDL reads width * height * 4 bytes during the upload, so a shorter buffer has to be refused
    // here.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() < static_cast<std::size_t>(frame.width) * frame.height * 4)
        return nullptr;
    CachedVideo& cached = videos_[&image];
    cached.lastUsed = frame_;
    // A texture cannot change its size, so a video with new dimensions gets a new one.
    if (cached.texture && (cached.width != frame.width || cached.height != frame.height)) {
        SDL_DestroyTexture(cached.texture);
        cached.texture = nullptr;
    }
    if (!cached.texture) {
        cached.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        if (!cached.texture) {
            // Removes the entry that the lookup above created, so no entry without a texture stays
            // behind.
            videos_.erase(&image);
            return nullptr;
        }
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
        cached.width = frame.width;
        cached.height = frame.height;
        cached.serial = 0;
    }
    // The same serial means that the pixels are already in the texture. Serial 0 marks no
    // particular frame and is uploaded each time, which also covers a new texture, whose stored
    // serial starts at 0.
    if (cached.serial != frame.serial || frame.serial == 0) {
        SDL_UpdateTexture(cached.texture, nullptr, frame.rgba.data(), frame.width * 4);
        cached.serial = frame.serial;
        // The recorded command is the same as before, since only the texture's contents changed;
        // this flag tells Draw to submit anyway.
        videoChanged_ = true;
    }
    return &cached;
}

// Called every 120 frames, after recording. Ages are counted in frames since the last use, so
// textures of the current frame have age 0 and stay.
void SdlRenderer::Trim() {
    // A video's texture goes soon after its element stops drawing it: it may be large.
    std::erase_if(videos_, [&](auto& entry) {
        // Checked whatever the size of the other caches. Elements drawn within the last 60 frames
        // keep their texture.
        if (frame_ - entry.second.lastUsed < 60) return false;
        SDL_DestroyTexture(entry.second.texture);
        return true;
    });
    // A file read ahead that no picture was made from within two seconds goes.
    std::erase_if(preloadedFiles_, [&](auto& entry) { return frame_ - entry.second.lastUsed >= 120; });
    // Textures not drawn for a while go first once the cache is large: a timer text changes
    // every second and must not pile up.
    if (texts_.size() + sprites_.size() < kMaximumCachedTextures / 2) return;
    // Since this runs every 120 frames, an unused text goes between 120 and 239 frames after its
    // last use once the caches are large.
    std::erase_if(texts_, [&](auto& entry) {
        if (frame_ - entry.second.lastUsed < 120) return false;
        SDL_DestroyTexture(entry.second.texture);
        return true;
    });
    // Sprites have their own limit and a longer grace of 600 frames: with 250 texts and 100
    // sprites, old texts go but the sprites all stay.
    if (sprites_.size() > kMaximumCachedTextures / 2) {
        std::erase_if(sprites_, [&](auto& entry) {
            if (frame_ - entry.second.lastUsed < 600) return false;
            SDL_DestroyTexture(entry.second.texture);
            return true;
        });
    }
}

}  // namespace tolvani::engine
