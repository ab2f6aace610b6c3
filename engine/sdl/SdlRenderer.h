#pragma once
// Draws the element trees of an App with an SDL_Renderer: sprites rasterised from the asset
// set's vector pictures at the size they appear on screen, TrueType text, plain and rounded
// rectangles, radial and linear fills, lines and particles. The app's canvas is fitted to the
// output as engine/CanvasFit.h describes: it covers the whole output, with no bars.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Elements.h"

#include <SDL.h>

typedef struct _TTF_Font TTF_Font;

namespace tolvani::engine {

class SdlRenderer {
public:
    SdlRenderer(SDL_Renderer* renderer, std::filesystem::path spritesFolder);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Draws a frame; returns false when it would be the same as the frame on screen, in which
    // case nothing was drawn and nothing needs presenting. `force` always draws.
    bool Draw(App& app, bool force = false);
    // Pixel position of the window <-> point of the reference canvas.
    Vec2 ToReference(float pixelX, float pixelY) const;
    // Reads a sprite's file ahead of its first use. It is rasterised only when drawn, at the size
    // it is drawn (a guessed size was mostly wrong and held megabytes of textures never shown);
    // a file not drawn from within two seconds is let go again.
    void Preload(const std::string& sprite);

    // The decoder of the app's PictureStore: SDL_image's pixels as RGBA, scaled down to at most
    // kMaxDecodedSide a side (pictures from the web are shown at a few hundred pixels); null when
    // SDL_image cannot read the bytes. Safe on any thread.
    static constexpr int kMaxDecodedSide = 1024;
    static std::shared_ptr<const DecodedPicture> DecodePicture(const std::string& bytes);

    std::size_t CachedTextures() const { return sprites_.size() + texts_.size(); }

private:
    struct Fit {
        float scale = 1;
        float offsetX = 0;
        float offsetY = 0;
        float canvasHeight = kReferenceHeight;
    };
    struct CachedSprite {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    // A sprite's file, read ahead by Preload.
    struct PreloadedFile {
        std::string bytes;
        bool svg = false;
        std::uint64_t lastUsed = 0;
    };
    // The texture a video is shown through, refreshed when the player's picture changes.
    struct CachedVideo {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t serial = 0;
        std::uint64_t lastUsed = 0;
    };
    struct CachedText {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };

    // One recorded drawing step; a frame is recorded first and submitted only if it changed.
    struct DrawCommand {
        enum class Kind { Fill, Copy, Geometry, Clip, NoClip };
        Kind kind = Kind::Fill;
        SDL_Texture* texture = nullptr;
        SDL_FRect destination{};
        SDL_Rect source{};
        SDL_Color color{};
        double angle = 0;
        std::uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        bool operator==(const DrawCommand& o) const {
            return kind == o.kind && texture == o.texture && destination.x == o.destination.x &&
                   destination.y == o.destination.y && destination.w == o.destination.w &&
                   destination.h == o.destination.h && source.x == o.source.x && source.y == o.source.y &&
                   source.w == o.source.w && source.h == o.source.h && color.r == o.color.r && color.g == o.color.g &&
                   color.b == o.color.b && color.a == o.color.a && angle == o.angle && firstVertex == o.firstVertex &&
                   vertexCount == o.vertexCount && firstIndex == o.firstIndex && indexCount == o.indexCount;
        }
    };

    void EmitGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices, int indexCount);
    // Draws vertices_ as a fan of `segments` triangles around the first vertex, triangle s joining
    // vertices 1 + s and 2 + s.
    void EmitFan(SDL_Texture* texture, int segments);
    bool SameAsLastFrame() const;
    void Submit();
    void UpdateFit(App& app);
    Vec2 ToPixels(Vec2 reference) const;
    void DrawElement(const Element& element, const Affine& parentWorld, Color parentTint);
    void DrawImage(const Image& image, const Affine& world, Color tint);
    void DrawText(const Text& text, const Affine& world, Color tint);
    void DrawLabel(const std::string& text, float fontSize, bool bold, TextAlign align, Rect rect, const Affine& world,
                   Color color, bool wrap, bool shrink);
    void DrawInputField(const InputField& field, const Affine& world, Color tint);
    void DrawDropdown(const Dropdown& dropdown, const Affine& world, Color tint);
    void DrawDropdownPopup(App& app, const Dropdown& dropdown);
    void DrawLine(const Line& line, const Affine& world, Color tint);
    void DrawParticles(const ParticleEffect& effect, const Affine& world, Color tint);
    void FillQuad(const Vec2 corners[4], Color color, SDL_Texture* texture = nullptr, const Vec2* uv = nullptr);
    void FillRoundedRect(Rect rect, float radius, const Affine& world, Color color);
    void DrawTexturedRect(SDL_Texture* texture, Rect rect, Rect uv, const Affine& world, Color color);
    void DrawRadialFill(SDL_Texture* texture, Rect rect, float amount, bool clockwise, const Affine& world, Color color);
    // The ellipse inscribed in rect, showing the part `uv` of the texture (or plain colour).
    void DrawEllipse(SDL_Texture* texture, Rect rect, Rect uv, const Affine& world, Color color);
    CachedSprite* Sprite(const std::string& name, int pixelWidth, int pixelHeight);
    CachedText* TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth, TextAlign align);
    bool DrawPixelAligned(SDL_Texture* texture, int width, int height, Rect rect, const Affine& world, Color color);
    CachedVideo* VideoTexture(const Image& image);
    TTF_Font* Font(int pixelSize, bool bold);
    void Trim();

    SDL_Renderer* renderer_;
    const PictureStore* pictures_ = nullptr;
    std::filesystem::path spritesFolder_;
    Fit fit_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::uint64_t frame_ = 0;
    std::map<std::string, CachedSprite> sprites_;
    std::map<std::string, bool> missingSprites_;
    std::map<std::string, PreloadedFile> preloadedFiles_;
    std::map<std::string, CachedText> texts_;
    std::map<const Image*, CachedVideo> videos_;
    // A video showed a new picture this frame: the frame differs even if its commands do not.
    bool videoChanged_ = false;
    // The regular and the bold face, each opened once and set to the size of each text it renders.
    struct Face {
        TTF_Font* font = nullptr;
        int pixelSize = 0;
        bool tried = false;
    };
    Face faces_[2];
    std::map<std::string, std::pair<int, int>> naturalSizes_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<DrawCommand> commands_, lastCommands_;
    std::vector<SDL_Vertex> vertexPool_, lastVertices_;
    std::vector<int> indexPool_, lastIndices_;
    std::vector<SDL_Rect> clipStack_;
    int lastWidth_ = -1;
    int lastHeight_ = -1;
};

}  // namespace tolvani::engine
