# JUCE 7.0.5's VST3 editor view trusts the sizes, scales and run-loop calls a host makes:
# - onSize takes any rect, even one a host sends without asking checkSizeConstraint first. A window of
#   a million pixels crashes the editor, or wraps to another width in X11 while getSize answers the
#   rect. The size is now held to the editor's size limits, and getSize answers what the view took.
# - setContentScaleFactor takes any factor: 0, NaN or infinity sizes the view to nothing or to
#   -1 x -1, a huge factor asks the host for a window of 2^31 pixels, and the controller remembers the
#   factor for every later view. Factors outside 0.25 .. 8 are refused: desktop scales lie within it
#   with room on both sides, and the largest editor at 8 (14400 x 7120) still fits the 16-bit window
#   sizes of X11.
# - checkSizeConstraint measured the host's rect in int (a rect from INT_MIN to INT_MAX overflows);
#   it now measures in 64 bits, as onSize does.
# - Each content-scale change and its way back left the editor a pixel larger (each scaled size is
#   rounded up and was mapped back); the editor now keeps its unscaled size through scale changes.
# - On Linux every open view of the module adds the host's run loop to one shared list, but closing a
#   view erased every entry of that loop (std::multiset::erase by value), which took the module's
#   descriptors off the loop while other views were still open. A view now removes the one entry it
#   added, and adds at most one however often the host attaches it.
set(_view_wrapper "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

# --- run loop: one entry per attached view ------------------------------------------------------
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"    void registerHandlerForFrame (IPlugFrame* plugFrame)
    {
        if (auto* runLoop = getRunLoopFromFrame (plugFrame))
        {
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.insert (runLoop); });
            updateCurrentMessageThread();
        }
    }

    void unregisterHandlerForFrame (IPlugFrame* plugFrame)
    {
        if (auto* runLoop = getRunLoopFromFrame (plugFrame))
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.erase (runLoop); });
    }"
"    Steinberg::Linux::IRunLoop* registerHandlerForFrame (IPlugFrame* plugFrame)
    {
        auto* runLoop = getRunLoopFromFrame (plugFrame);

        if (runLoop != nullptr)
        {
            refreshAttachedEventLoop ([this, runLoop] { hostRunLoops.insert (runLoop); });
            updateCurrentMessageThread();
        }

        return runLoop;
    }

    // Removes the one entry a view added: views still open on the same loop keep it.
    void unregisterRunLoop (Steinberg::Linux::IRunLoop* runLoop)
    {
        const auto entry = hostRunLoops.find (runLoop);

        if (entry != hostRunLoops.end())
            refreshAttachedEventLoop ([this, entry] { hostRunLoops.erase (entry); });
    }"
    "the run-loop registration of a view's frame")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"           #if JUCE_LINUX || JUCE_BSD
            eventHandler->registerHandlerForFrame (plugFrame);
           #endif"
"           #if JUCE_LINUX || JUCE_BSD
            if (registeredRunLoop == nullptr)
                registeredRunLoop = eventHandler->registerHandlerForFrame (plugFrame);
           #endif"
    "the run-loop registration in attached")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"           #if JUCE_LINUX || JUCE_BSD
            eventHandler->unregisterHandlerForFrame (plugFrame);
           #endif"
"           #if JUCE_LINUX || JUCE_BSD
            eventHandler->unregisterRunLoop (std::exchange (registeredRunLoop, nullptr));
           #endif"
    "the run-loop removal in removed")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"        SharedResourcePointer<EventHandler> eventHandler;
       #endif"
"        SharedResourcePointer<EventHandler> eventHandler;
        Steinberg::Linux::IRunLoop* registeredRunLoop = nullptr; // the loop this view added, if any
       #endif"
    "the editor's event handler member")

# --- onSize: the editor's limits -----------------------------------------------------------------
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"                rect = convertFromHostBounds (*newSize);

                if (component != nullptr)
                {
                    component->setSize (rect.getWidth(), rect.getHeight());"
"                rect = convertFromHostBounds (*newSize);

                if (component != nullptr)
                {
                    // Measured in 64 bits: a rect from INT_MIN to INT_MAX overflows int.
                    const auto size = component->heldToEditorLimits ((int64) rect.right - rect.left,
                                                                     (int64) rect.bottom - rect.top);
                    rect = ViewRect { 0, 0, size.x, size.y };
                    component->setSize (size.x, size.y);"
    "the size taken by onSize")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"            juce::Rectangle<int> getSizeToContainChild()
            {"
"            // A size for this component, each side held to the editor's size limits (seen through
            // the editor's scale); sizes within the limits are taken as they are.
            juce::Point<int> heldToEditorLimits (int64 width, int64 height)
            {
                auto* constrainer = pluginEditor != nullptr ? pluginEditor->getConstrainer() : nullptr;

                if (constrainer == nullptr)
                    return { (int) jlimit<int64> (0, std::numeric_limits<int>::max(), width),
                             (int) jlimit<int64> (0, std::numeric_limits<int>::max(), height) };

                const auto toHere = [this] (int w, int h)
                {
                    return getLocalArea (pluginEditor.get(), Rectangle<float> ((float) w, (float) h)).getSmallestIntegerContainer();
                };
                const auto smallest = toHere (constrainer->getMinimumWidth(), constrainer->getMinimumHeight());
                const auto largest  = toHere (constrainer->getMaximumWidth(), constrainer->getMaximumHeight());

                return { (int) jlimit<int64> (smallest.getWidth(),  largest.getWidth(),  width),
                         (int) jlimit<int64> (smallest.getHeight(), largest.getHeight(), height) };
            }

            juce::Rectangle<int> getSizeToContainChild()
            {"
    "the content wrapper's child size")

# --- setContentScaleFactor: a range ----------------------------------------------------------------
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"        tresult PLUGIN_API setContentScaleFactor ([[maybe_unused]] const Steinberg::IPlugViewContentScaleSupport::ScaleFactor factor) override
        {"
"        tresult PLUGIN_API setContentScaleFactor ([[maybe_unused]] const Steinberg::IPlugViewContentScaleSupport::ScaleFactor factor) override
        {
            constexpr Steinberg::IPlugViewContentScaleSupport::ScaleFactor smallestScale = 0.25f, largestScale = 8.0f;

            // Written so that NaN fails too.
            if (! (factor >= smallestScale && factor <= largestScale))
                return kResultFalse;
"
    "the start of setContentScaleFactor")

# --- checkSizeConstraint: measured in 64 bits -------------------------------------------------------
# JUCE measured the host's rect as an int Rectangle (right - left overflows for a rect from INT_MIN to
# INT_MAX) and answered left + width (overflows for a rect near INT_MAX). The rect is now measured as
# onSize measures it, an inverted one as empty, and the answer is moved back from INT_MAX where its
# far side would pass it.
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"                        auto editorBounds = editor->getLocalArea (component.get(),
                                                                  Rectangle<int>::leftTopRightBottom (rectToCheck->left, rectToCheck->top,
                                                                                                      rectToCheck->right, rectToCheck->bottom).toFloat());"
"                        const auto hostWidth  = jmax<int64> (0, (int64) rectToCheck->right  - rectToCheck->left);
                        const auto hostHeight = jmax<int64> (0, (int64) rectToCheck->bottom - rectToCheck->top);
                        auto editorBounds = editor->getLocalArea (component.get(), Rectangle<float> ((float) hostWidth, (float) hostHeight));"
    "the rect measured by checkSizeConstraint")

# Both answers of checkSizeConstraint (fixed size and constrained size) end the same way.
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"                        rectToCheck->right  = rectToCheck->left + roundToInt (constrainedRect.getWidth());
                        rectToCheck->bottom = rectToCheck->top  + roundToInt (constrainedRect.getHeight());"
"                        sizeViewRect (*rectToCheck, roundToInt (constrainedRect.getWidth()), roundToInt (constrainedRect.getHeight()));"
    "the rect answered by checkSizeConstraint")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"        static ViewRect convertToHostBounds (ViewRect pluginRect)"
"        // Gives a host's rect a size, keeping its corner unless a far side would pass INT_MAX.
        static void sizeViewRect (ViewRect& r, int width, int height)
        {
            r.left   = (int32) jmin<int64> (r.left, std::numeric_limits<int32>::max() - (int64) width);
            r.top    = (int32) jmin<int64> (r.top,  std::numeric_limits<int32>::max() - (int64) height);
            r.right  = r.left + width;
            r.bottom = r.top  + height;
        }

        static ViewRect convertToHostBounds (ViewRect pluginRect)"
    "the host-bounds conversion of the editor view")

# --- content scale: no creep ------------------------------------------------------------------------
# A scale change sized the editor from the view's last scaled size mapped back through the old scale,
# and a host's onSize sized it from the host's rect mapped back through the current one; each mapping
# rounds up to whole pixels, so every change and its way back left the editor a pixel larger (1 ->
# 1.75 -> 1 twenty times: 920 x 465 from 900 x 445). The editor keeps its own unscaled size through a
# scale change, and an onSize of the size the view itself last had leaves the editor as it is.
grainfold_replace_in_juce_copy ("${_view_wrapper}"
"                    auto prevEditorBounds = pluginEditor->getLocalArea (this, lastBounds);"
"                    auto prevEditorBounds = pluginEditor->getLocalBounds();"
    "the editor size kept through a scale change")

grainfold_replace_in_juce_copy ("${_view_wrapper}"
"                    if (! resizingParent)
                    {
                        auto newBounds = getLocalBounds();
"
"                    if (! resizingParent && getLocalBounds() != lastBounds)
                    {
                        auto newBounds = getLocalBounds();
"
    "the editor resize of the content wrapper")
